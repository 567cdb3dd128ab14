// engine/assets: the game's content, loaded by name from the assets directory.
//
//   scenes/<name>.json       a scene: {"objects": [OBJECT, ...]}
//   templates/**/<id>.json   a template: one OBJECT; referenced by its file name without .json
//   materials/**/<id>.json   a material; referenced by its file name without .json
//   any other path           text assets, by path relative to the assets directory
// The formats are written down in docs/ASSETS.md. Every load error throws AssetError with the
// file and the place in it (a JSON pointer, or a line).
#pragma once

#include "engine/scene/fields.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class Object;

struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SceneAsset {
  std::string name;
  std::vector<std::unique_ptr<Object>> roots;  // inert prototypes, copied at each load
  ~SceneAsset();
};

class AssetStore {
 public:
  explicit AssetStore(std::filesystem::path root = {});  // empty: the built-in assets directory
  ~AssetStore();
  const std::filesystem::path& Root() const { return root_; }

  TextAssetRef Text(const std::string& path);            // whole text; throws when unreadable
  MaterialRef Material(const std::string& id);           // shared, loaded once per process
  std::shared_ptr<struct Texture> Texture(const std::string& path);  // PNG, loaded once
  const Object* Template(const std::string& id);         // inert tree, loaded once
  const SceneAsset& Scene(const std::string& name);      // parsed once
  bool HasTemplate(const std::string& id) const;
  std::vector<const Object*> LoadedTemplates() const;    // every template loaded so far
  // Loads a scene or template file from any path (tests, tools); not cached.
  std::unique_ptr<SceneAsset> LoadSceneFile(const std::filesystem::path& file);
  // Extra directories searched for templates and materials before the built-in ones.
  void AddSearchRoot(const std::filesystem::path& dir);

 private:
  void IndexDir(const std::filesystem::path& dir);
  std::filesystem::path root_;
  std::map<std::string, std::filesystem::path> templateFiles_, materialFiles_;
  std::map<std::string, std::unique_ptr<Object>> templates_;
  std::map<std::string, MaterialRef> materials_;
  std::map<std::string, TextAssetRef> texts_;
  std::map<std::string, std::shared_ptr<struct Texture>> textures_;
  std::map<std::string, std::unique_ptr<SceneAsset>> scenes_;
  std::set<std::string> loading_;
  std::map<std::string, int> templateHeight_;  // objects from a template's root to its deepest leaf
  int buildDepth_ = 0;                         // objects being built, across nested template loads
  friend class FileLoader;
};

std::string WithoutByteOrderMark(std::string text);        // drops a leading UTF-8 byte-order mark
std::string EscapeJsonPointer(std::string_view key);      // "~" -> "~0", "/" -> "~1", for error places
std::filesystem::path DefaultAssetRoot();                 // $TWINRUN_ASSETS, else the source tree's
AssetStore& Assets();                                     // the current runtime's store
void RegisterEngineComponents();                          // every engine component, by type name

}  // namespace engine
