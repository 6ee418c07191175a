#pragma once
// Content bundles fetched from a server into the persistent folder ("DownloadedAssetBundles"),
// opened from there on later runs, with download progress in whole per cent.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/notification.h"
#include "engine/core/task.h"

namespace TorvaPlugin {

class AssetManager : public std::enable_shared_from_this<AssetManager> {
 public:
  // Remembers uri (the bundles' base address; a bundle's name is appended to it directly).
  explicit AssetManager(std::string uri);

  std::string uri;
  std::string localStoragePath;      // persistent folder + "/DownloadedAssetBundles"
  stage::Notification<int> downloadProgress;

  // Opens the bundle from the folder, or downloads it there first; not started. Keeps the
  // manager alive while it runs.
  stage::Task DownloadOrLoadAssetBundle(std::string assetBundleName);

  // Placeholder until bundles land.
  bool hasBundle() const { return false; }

 private:
  bool IsBundlePresent(const std::string& bundleName) const;
};

}  // namespace TorvaPlugin
