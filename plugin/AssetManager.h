#pragma once
// Content bundles fetched from a server into the persistent folder ("DownloadedAssetBundles"),
// opened from there on later runs, with download progress in whole per cent.
#include <memory>
#include <string>

#include "engine/core/notification.h"

namespace TorvaPlugin {

class AssetManager : public std::enable_shared_from_this<AssetManager> {
 public:
  // Remembers uri (the bundles' base address; a bundle's name is appended to it directly).
  explicit AssetManager(std::string uri);

  std::string uri;
  std::string localStoragePath;  // persistent folder + "/DownloadedAssetBundles"
  stage::Notification<int> downloadProgress;
};

}  // namespace TorvaPlugin
