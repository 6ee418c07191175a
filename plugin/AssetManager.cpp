#include "plugin/AssetManager.h"

#include "engine/core/paths.h"

namespace TorvaPlugin {

AssetManager::AssetManager(std::string u)
    : uri(std::move(u)), localStoragePath((stage::Paths::persistentDataPath() / "DownloadedAssetBundles").string()) {}

stage::Task AssetManager::DownloadOrLoadAssetBundle(std::string) { co_return; }

bool AssetManager::IsBundlePresent(const std::string&) const { return false; }

}  // namespace TorvaPlugin
