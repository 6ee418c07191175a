#include "plugin/AssetManager.h"

#include "engine/core/paths.h"

namespace TorvaPlugin {

AssetManager::AssetManager(std::string u)
    : uri(std::move(u)), localStoragePath((stage::Paths::persistentDataPath() / "DownloadedAssetBundles").string()) {}

}  // namespace TorvaPlugin
