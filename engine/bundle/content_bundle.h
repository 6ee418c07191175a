#pragma once
// Content bundles: zip files holding "manifest.json", scenes and their assets, downloaded
// after installation. The manifest:
//   {"name": "twinkle", "version": "1",
//    "scenes": ["scenes/TwinkleTwinkle.json"],          // scene files in the bundle
//    "assets": ["art/star.png", "songs/twinkle.ogg"]}    // what loadAsset hands out
// Every entry path is relative and stays inside the bundle. A bundle's scenes reference
// their assets by these paths, as packaged scenes reference packaged assets: mounting the
// bundle extracts it to a cache folder that the asset loader searches after the packaged one.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"

struct zip;

namespace stage {

class World;

class ContentBundle {
 public:
  // Opens and checks the file: a zip whose entries all stay inside it, with a well-formed
  // manifest whose listed paths exist. On any problem returns nullptr, sets error and logs
  // one line; the file is left for the caller to delete.
  static std::shared_ptr<ContentBundle> open(const std::filesystem::path& file, std::string& error);
  static std::shared_ptr<ContentBundle> open(const std::filesystem::path& file);

  ~ContentBundle();
  ContentBundle(const ContentBundle&) = delete;
  ContentBundle& operator=(const ContentBundle&) = delete;

  const std::filesystem::path& file() const { return file_; }
  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  // The scene files listed in the manifest, in its order.
  const std::vector<std::string>& scenePaths() const { return scenes_; }
  // Scene names (the scene files' stems), as they appear in the world's build list once loaded.
  std::vector<std::string> sceneNames() const;
  const std::vector<std::string>& assetNames() const { return assets_; }
  // Every entry of the zip (files only).
  const std::vector<std::string>& entries() const { return entries_; }
  bool isSceneBundle() const { return !scenes_.empty(); }
  // "twinkle 1 (1 scene, 3 assets)".
  std::string description() const;

  // The entry's bytes, checked against the zip's CRC; false with error set if it is missing
  // or damaged.
  bool read(const std::string& entry, std::vector<std::uint8_t>& out, std::string& error) const;

  // Extracts the bundle (once per run) to its cache folder and adds that folder to the asset
  // search; false with a log line on failure.
  bool mount(std::string& error);
  bool mounted() const { return mounted_; }
  const std::filesystem::path& mountFolder() const { return folder_; }

  // The named entry loaded through the engine's loader for T (mounting first); nullptr with
  // error set when the bundle has no such entry or it does not load.
  template <class T>
  std::shared_ptr<T> loadAsset(const std::string& name, std::string& error) {
    if (!hasEntry(name)) {
      error = "the bundle '" + name_ + "' has no asset '" + name + "'";
      return nullptr;
    }
    if (!mount(error)) return nullptr;
    return Assets::load<T>(name, error);
  }

  // Mounts the bundle, adds its scenes to the world's build list and asks the world to load
  // the scene at `index` of the manifest at the end of the frame. False with a log line when
  // the bundle has no such scene or cannot be mounted.
  bool loadScene(World& world, std::size_t index = 0);

  // Takes the bundle out of the asset search, drops the assets loaded from it from the cache,
  // its scenes from the build list, and deletes the extracted folder. The bundle can be mounted
  // again.
  void unload();

  bool hasEntry(const std::string& name) const;

 private:
  ContentBundle() = default;
  bool check(std::string& error);

  std::filesystem::path file_, folder_;
  std::string name_, version_;
  std::vector<std::string> scenes_, assets_, entries_;
  zip* zip_ = nullptr;
  bool mounted_ = false;
  World* world_ = nullptr;
};

// Whether an entry path stays inside its container: relative, no "..", no backslash, no drive
// letter or NUL, not empty.
bool isSafeEntryPath(const std::string& path);

}  // namespace stage
