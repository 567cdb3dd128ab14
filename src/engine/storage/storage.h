// engine/storage: the integer preference store and the data directory.
//
// One JSON object of integers in <data dir>/prefs.json. Every write is saved at once and
// atomically (temp file in the same directory, fsync, rename, fsync of the directory), so a
// crash or a kill never leaves a truncated store. A corrupt or unreadable file is kept aside as
// prefs.json.corrupt-N, a warning is logged and play starts from the defaults.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace engine {

class PrefStore {
 public:
  PrefStore() = default;                                   // in memory only, never saved
  explicit PrefStore(std::filesystem::path file);          // loads the file if it exists
  bool HasKey(const std::string& key) const;
  int GetInt(const std::string& key, int fallback = 0) const;
  void SetInt(const std::string& key, int value);          // saved at once
  void DeleteKey(const std::string& key);                  // saved at once
  const std::map<std::string, int>& All() const { return values_; }
  const std::filesystem::path& File() const { return file_; }
  bool LastSaveFailed() const { return saveFailed_; }

 private:
  void Load();
  void Save();
  std::filesystem::path file_;
  std::map<std::string, int> values_;
  bool saveFailed_ = false;
};

// The data directory: dir when given, else $XDG_DATA_HOME/twinrun when that is set and absolute,
// else $HOME/.local/share/twinrun. Created when missing; empty on failure.
std::filesystem::path ResolveDataDir(const std::string& dir);

// Writes text to path atomically; false (and a warning) on failure. Shared with other sinks.
bool WriteFileAtomic(const std::filesystem::path& path, const std::string& text);

// Game-facing store of the current runtime.
bool PrefsHasKey(const std::string& key);
int PrefsGetInt(const std::string& key, int fallback = 0);
void PrefsSetInt(const std::string& key, int value);
void PrefsDeleteKey(const std::string& key);

}  // namespace engine
