// engine/storage: the integer preference store and the data directory.
//
// One JSON object of integers in <data dir>/prefs.json. Every write is saved at once and
// atomically (temp file in the same directory, fsync, rename, fsync of the directory), so a
// crash or a kill never leaves a truncated store. A corrupt file is kept aside as
// prefs.json.corrupt-N, a warning is logged and play starts from the defaults. A file that cannot
// be read, or cannot be kept aside, is never overwritten: play starts from the defaults and nothing
// is saved. A save that fails is warned about once; the values stay in memory.
#pragma once

#include <filesystem>
#include <initializer_list>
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
  // Several values in one atomic save: a kill leaves all of them written or none.
  void SetInts(std::initializer_list<std::pair<std::string, int>> values);
  void DeleteKey(const std::string& key);                  // saved at once
  const std::map<std::string, int>& All() const { return values_; }       // as the game sees them
  const std::map<std::string, int>& Stored() const { return stored_; }    // as last read or written
  const std::filesystem::path& File() const { return file_; }
  // Later saves go to file instead, which must already hold what this store last read or wrote
  // (a copy of the old file): a process forked to play on elsewhere keeps its own store.
  void Rebind(std::filesystem::path file) { file_ = std::move(file); }
  bool LastSaveFailed() const { return saveFailed_; }
  int Commits() const { return commits_; }  // changes made (each one save of the whole store)
  // False once the file could not be read or kept aside, or the last save failed.
  bool Saving() const { return !file_.empty() && !locked_ && !saveFailed_; }

 private:
  void Load();
  void Save();
  std::filesystem::path file_;
  std::map<std::string, int> values_, stored_;
  bool saveFailed_ = false;
  bool locked_ = false;  // the file on disk holds what could not be read: never overwrite it
  bool warned_ = false;
  int commits_ = 0;
};

// The data directory: dir when given, else $XDG_DATA_HOME/twinrun when that is set and absolute,
// else $HOME/.local/share/twinrun. Created when missing; empty on failure.
std::filesystem::path ResolveDataDir(const std::string& dir);

// Writes text to path atomically; false on failure, with a warning, or the reason in *why when
// given. Shared with other sinks.
bool WriteFileAtomic(const std::filesystem::path& path, const std::string& text, std::string* why = nullptr);

// Game-facing store of the current runtime.
bool PrefsHasKey(const std::string& key);
int PrefsGetInt(const std::string& key, int fallback = 0);
void PrefsSetInt(const std::string& key, int value);
void PrefsSetInts(std::initializer_list<std::pair<std::string, int>> values);
void PrefsDeleteKey(const std::string& key);

}  // namespace engine
