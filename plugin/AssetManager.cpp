#include "plugin/AssetManager.h"

#include <cmath>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "plugin/PluginManager.h"
#include "plugin/Storage.h"

namespace TorvaPlugin {

namespace fs = std::filesystem;

AssetManager::AssetManager(std::string u)
    : uri(std::move(u)), localStoragePath((stage::Paths::persistentDataPath() / "DownloadedAssetBundles").string()) {}

stage::Task AssetManager::DownloadOrLoadAssetBundle(std::string assetBundleName) {
  std::shared_ptr<AssetManager> self = weak_from_this().lock();
  if (!self) {
    stage::logError("AssetManager: make managers with PluginManager::GetAssetManager; " + assetBundleName +
                    " is not opened");
    return {};
  }
  return run(std::move(self), std::move(assetBundleName));
}

bool AssetManager::IsBundlePresent(const std::string& bundleName) const {
  std::error_code ec;
  if (!fs::exists(localStoragePath, ec)) {
    fs::create_directories(localStoragePath, ec);
    if (ec) stage::logError("AssetManager: cannot create " + localStoragePath + ": " + ec.message());
    return false;
  }
  for (const auto& entry : fs::directory_iterator(localStoragePath, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    PluginManager::Log("file " + name);
    if (name == bundleName) return true;
  }
  return false;
}

// Opens the stored file; a file that is no bundle is deleted so that it cannot stay broken.
bool AssetManager::openStored(const std::string& name) {
  const fs::path file = fs::path(localStoragePath) / name;
  std::string error;
  auto bundle = stage::ContentBundle::open(file, error);
  if (!bundle) {
    std::error_code ec;
    fs::remove(file, ec);
    stage::logError("AssetManager: " + name + " is not a valid bundle (" + error + "); deleted");
    return false;
  }
  assetBundle = std::move(bundle);
  return true;
}

stage::Task AssetManager::run(std::shared_ptr<AssetManager> self, std::string name) {
  if (!Storage::isPlainName(name, "DownloadOrLoadAssetBundle")) co_return;
  const fs::path bundlePath = fs::path(self->localStoragePath) / name;
  PluginManager::Log("bundle path " + bundlePath.string());

  if (self->IsBundlePresent(name)) {
    if (self->openStored(name)) {
      co_await stage::nextFrame();
      PluginManager::Log("assetBundle " + self->assetBundle->description());
      co_return;
    }
    // A broken stored copy is gone: fetch a fresh one.
  }

  const std::string address = self->uri + name;
  std::error_code ec;
  if (fs::exists(bundlePath, ec)) co_return;  // something that is not a file holds the name

  std::shared_ptr<stage::WebRequest> request = stage::WebRequest::download(address, bundlePath);
  while (!request->isDone()) {
    if (!self->downloadProgress.empty())
      self->downloadProgress.raise(static_cast<int>(std::floor(static_cast<double>(request->progress()) * 100.0)));
    co_await stage::nextFrame();
  }
  if (!request->succeeded()) {
    stage::logError("AssetManager: " + name + " not downloaded: " + request->error());
    co_return;
  }
  if (!self->downloadProgress.empty()) self->downloadProgress.raise(100);

  if (self->IsBundlePresent(name) && self->openStored(name)) {
    co_await stage::nextFrame();
    PluginManager::Log("assetBundle " + self->assetBundle->description());
  }
}

std::optional<std::vector<std::string>> AssetManager::GetAssetNames() const {
  if (!assetBundle) return std::nullopt;
  return assetBundle->assetNames();
}

void AssetManager::LoadSceneFromBundle() {
  if (!assetBundle || !assetBundle->isSceneBundle()) return;
  PluginManager::Log("bundle " + assetBundle->name() + " holds scenes");
  assetBundle->loadScene(stage::world(), 0);
}

void AssetManager::UnloadAssets() {
  if (assetBundle) assetBundle->unload();
}

}  // namespace TorvaPlugin
