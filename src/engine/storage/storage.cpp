#include "engine/storage/storage.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace engine {
namespace fs = std::filesystem;

PrefStore::PrefStore(fs::path file) : file_(std::move(file)) { Load(); }

void PrefStore::Load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  std::string why;
  if (!in) {
    why = "cannot be read";
  } else {
    try {
      auto j = nlohmann::json::parse(ss.str());
      if (!j.is_object()) throw std::runtime_error("not a JSON object");
      for (auto& [k, v] : j.items()) {
        if (!v.is_number_integer()) throw std::runtime_error("value of '" + k + "' is not an integer");
        auto n = v.get<int64_t>();
        if (n < INT_MIN || n > INT_MAX) throw std::runtime_error("value of '" + k + "' is out of range");
        values_[k] = static_cast<int>(n);
      }
      return;
    } catch (const std::exception& e) {
      why = e.what();
      values_.clear();
    }
  }
  // Keep the bad file for a person to look at; never overwrite an earlier copy.
  fs::path aside;
  for (int i = 1;; ++i) {
    aside = file_;
    aside += ".corrupt-" + std::to_string(i);
    if (!fs::exists(aside, ec)) break;
  }
  fs::copy_file(file_, aside, ec);
  LogWarning("Preferences: " + file_.string() + " " + why + "; kept aside as " + aside.string() +
             ", starting from the defaults");
}

bool WriteFileAtomic(const fs::path& path, const std::string& text) {
  fs::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    LogWarning("Cannot save " + path.string() + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void PrefStore::Save() {
  if (file_.empty()) return;
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) j[k] = v;
  saveFailed_ = !WriteFileAtomic(file_, j.dump(2) + "\n");
}

bool PrefStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }
int PrefStore::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}
void PrefStore::SetInt(const std::string& key, int value) {
  values_[key] = value;
  Save();
}
void PrefStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) Save();
}

fs::path ResolveDataDir(const std::string& dir) {
  fs::path p;
  if (!dir.empty()) {
    p = dir;
  } else {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) p = fs::path(xdg) / "twinrun";
    else if (home && *home) p = fs::path(home) / ".local/share/twinrun";
    else return {};
  }
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec || !fs::is_directory(p, ec)) return {};
  return p;
}

bool PrefsHasKey(const std::string& key) { return CurrentRuntime().prefs.HasKey(key); }
int PrefsGetInt(const std::string& key, int fallback) { return CurrentRuntime().prefs.GetInt(key, fallback); }
void PrefsSetInt(const std::string& key, int value) { CurrentRuntime().prefs.SetInt(key, value); }
void PrefsDeleteKey(const std::string& key) { CurrentRuntime().prefs.DeleteKey(key); }

}  // namespace engine
