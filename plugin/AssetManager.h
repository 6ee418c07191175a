#pragma once
// Content bundles fetched from a server into the persistent folder ("DownloadedAssetBundles"),
// opened from there on later runs, with download progress in whole per cent.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/content_bundle.h"
#include "engine/core/notification.h"
#include "engine/core/task.h"

namespace TorvaPlugin {

// Made by PluginManager::GetAssetManager (as a shared object: its task keeps it alive).
class AssetManager : public std::enable_shared_from_this<AssetManager> {
 public:
  // Remembers uri (the bundles' base address; a bundle's name is appended to it directly);
  // touches no file.
  explicit AssetManager(std::string uri);

  std::string uri;
  std::shared_ptr<stage::ContentBundle> assetBundle;  // the bundle opened last, or none
  std::shared_ptr<void> bundleRequest;                // the latest asset loaded from it
  std::string localStoragePath;                       // persistent folder + "/DownloadedAssetBundles"
  // Download progress in whole per cent, from the frame loop; 100 once the download is complete.
  stage::Notification<int> downloadProgress;

  // Opens the bundle's file from localStoragePath, or downloads uri + name there first; not
  // started. A name that is not a plain file name is refused. A file that is not a valid bundle
  // (cut, not a zip, no manifest) is refused and deleted; a stored one is then fetched again.
  // assetBundle holds the bundle when the task ends, or is unchanged.
  stage::Task DownloadOrLoadAssetBundle(std::string assetBundleName);

  // The named asset of the open bundle, loaded as T; nullptr when none is open or it has none.
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& assetName) {
    if (!assetBundle) return nullptr;
    std::string error;
    auto asset = assetBundle->loadAsset<T>(assetName, error);
    bundleRequest = asset;
    return asset;
  }
  // The open bundle's asset names; none before a bundle is open.
  std::optional<std::vector<std::string>> GetAssetNames() const;
  // Starts loading the bundle's first scene (at the end of the frame); nothing for a bundle of
  // plain assets.
  void LoadSceneFromBundle();
  // Unloads the open bundle and what was loaded from it; the handle stays.
  void UnloadAssets();

  // Whether a file of that name is in localStoragePath (creating the folder when missing).
  bool IsBundlePresent(const std::string& bundleName) const;

 private:
  static stage::Task run(std::shared_ptr<AssetManager> self, std::string name);
  bool openStored(const std::string& name);
};

}  // namespace TorvaPlugin
