/*
 * Keeps integer preferences in memory, mirrors them to a JSON file and picks the data directory.
 * Construction loads the file into values_; the setters change that map and then call Save, which
 * writes the whole map out through WriteFileAtomic. stored_ is copied from values_ after a
 * successful load or save. When an existing file can be neither loaded nor set aside, locked_ is
 * set: gets and sets go on in memory, but Save stops touching the disk. The free Prefs functions
 * forward to the current runtime's store.
 */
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

namespace {
// All of text to an open file, then to the disk; errno tells why not.
bool WriteAndSync(int fd, const std::string& text) {
  // A write may take less than it was given: if 4 of 10 bytes go out, done becomes 4 and the next
  // call sends the remaining 6.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// The whole file, or the reason it cannot be read.
bool ReadAll(const fs::path& file, std::string& out, std::string& why) {
  // O_NONBLOCK keeps the open from waiting for a writer should the path turn out to be a FIFO.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read (") + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// A new file holding text; never replaces or follows anything already at path.
bool WriteNew(const fs::path& path, const std::string& text, std::string& why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && WriteAndSync(fd, text);
  // Read before the close below, which could overwrite errno.
  if (!ok) why = std::strerror(errno);
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  // O_EXCL means a valid fd belongs to a file created here, so the unlink cannot remove an earlier
  // one.
  if (!ok && fd >= 0) ::unlink(path.c_str());
  return ok;
}
}  // namespace

void PrefStore::Load() {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file_, ec);
  // No file is the normal first run: the store starts empty and unlocked, so the first Save
  // creates it.
  if (st.type() == fs::file_type::not_found) return;
  std::string text, why;
  // A link is judged by its target, so a dangling one counts as not regular and locks the store
  // instead of passing for a first run.
  if (fs::is_symlink(st) ? !fs::is_regular_file(fs::status(file_, ec)) : !fs::is_regular_file(st)) {
    why = "is not a regular file";
  } else if (ReadAll(file_, text, why)) {
    try {
      auto j = nlohmann::json::parse(text);
      if (!j.is_object()) throw std::runtime_error("not a JSON object");
      for (auto& [k, v] : j.items()) {
        if (!v.is_number_integer()) throw std::runtime_error("value of '" + k + "' is not an integer");
        // Checked while still unsigned: 18446744073709551615 converted to int64_t would become -1
        // and pass the range test below.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX))
          throw std::runtime_error("value of '" + k + "' is out of range");
        auto n = v.get<int64_t>();
        if (n < INT_MIN || n > INT_MAX) throw std::runtime_error("value of '" + k + "' is out of range");
        values_[k] = static_cast<int>(n);
      }
      stored_ = values_;
      return;
    } catch (const std::exception& e) {
      why = e.what();
      // Drops keys accepted before the bad one, so a damaged file is never half loaded.
      values_.clear();
    }
    // Keep the bad file for a person to look at; never overwrite an earlier copy.
    fs::path aside;
    for (int i = 1;; ++i) {
      aside = file_;
      aside += ".corrupt-" + std::to_string(i);
      // A name that cannot even be looked at (too long, say) is left for WriteNew to refuse.
      const fs::file_type t = fs::symlink_status(aside, ec).type();
      // Stopping on a failed lookup matters, since the names only get longer and the loop might
      // otherwise not end.
      if (t == fs::file_type::not_found || t == fs::file_type::none) break;
    }
    std::string asideWhy;
    if (WriteNew(aside, text, asideWhy)) {
      LogWarning("Preferences: " + file_.string() + " " + why + "; kept aside as " + aside.string() +
                 ", starting from the defaults");
      // Returns with locked_ unset: the contents survive in the copy, so the next Save may replace
      // the bad file.
      return;
    }
    why += "; cannot be kept aside as " + aside.string() + " (" + asideWhy + ")";
  }
  // What is there may be the player's progress: leave it alone and play without saving.
  locked_ = true;
  warned_ = true;
  LogWarning("Preferences: " + file_.string() + " " + why +
             "; starting from the defaults, progress is not being saved");
}

bool WriteFileAtomic(const fs::path& path, const std::string& text, std::string* why) {
  // The temporary file sits beside the target, so the rename stays within one directory and swaps
  // old contents for new in one step. It happens only after the data is synced; a failure before
  // that leaves the old file as it was.
  fs::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && WriteAndSync(fd, text);
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    const std::string reason = std::strerror(errno);
    if (why) *why = reason;
    else LogWarning("Cannot save " + path.string() + ": " + reason);
    // Only a file this call made is removed (a directory or a device at the temporary name stays).
    if (fd >= 0) ::unlink(tmp.c_str());
    return false;
  }
  // Syncing the directory helps the rename itself survive a power loss. A bare file name has an
  // empty parent, hence ".". Failure here is not reported, as the new file is already in place.
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void PrefStore::Save() {
  // Counts every call, including those that write nothing because the path is empty or the store
  // is locked.
  ++commits_;
  if (file_.empty() || locked_) return;
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) j[k] = v;
  std::string why;
  saveFailed_ = !WriteFileAtomic(file_, j.dump(2) + "\n", &why);
  if (!saveFailed_) {
    stored_ = values_;
    return;
  }
  // One warning per store; later failures show only in saveFailed_. The values stay in memory, so
  // a later successful Save also carries the changes that failed earlier.
  if (warned_) return;
  warned_ = true;
  LogWarning("Preferences: cannot save " + file_.string() + " (" + why + "); progress is not being saved");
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
// One Save for the group, so the file gets all the values together and not some of them. A
// repeated key keeps its last value.
void PrefStore::SetInts(std::initializer_list<std::pair<std::string, int>> values) {
  for (const auto& [k, v] : values) values_[k] = v;
  Save();
}
void PrefStore::DeleteKey(const std::string& key) {
  // An absent key causes no write and no commit.
  if (values_.erase(key)) Save();
}

fs::path ResolveDataDir(const std::string& dir) {
  fs::path p;
  if (!dir.empty()) {
    p = dir;
  } else {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable the result is an
    // empty path, the same answer as for a directory that cannot be created.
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
void PrefsSetInts(std::initializer_list<std::pair<std::string, int>> values) { CurrentRuntime().prefs.SetInts(values); }
void PrefsDeleteKey(const std::string& key) { CurrentRuntime().prefs.DeleteKey(key); }

}  // namespace engine
