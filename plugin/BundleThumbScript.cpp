#include "plugin/BundleThumbScript.h"

#include <nlohmann/json.hpp>

#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/physics/tap.h"
#include "engine/ui/text.h"
#include "plugin/AssetManager.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PluginManager.h"
#include "shell/GameManager.h"

namespace rhymes {

namespace {
std::string contentServer() { return stage::buildConfig().getString("net.contentServer"); }
}  // namespace

void BundleThumbScript::describe(stage::Describe<BundleThumbScript>& d) {
  d.field("bundleName", &BundleThumbScript::bundleName)
      .field("sceneName", &BundleThumbScript::sceneName)
      .field("thumbnail", &BundleThumbScript::thumbnail)
      .field("badge", &BundleThumbScript::badge)
      .field("loadingtxt", &BundleThumbScript::loadingtxt)
      .field("loadingWords", &BundleThumbScript::loadingWords)
      .field("makeRoom", &BundleThumbScript::makeRoom)
      .field("roomShift", &BundleThumbScript::roomShift)
      .state([](const BundleThumbScript& t, nlohmann::json& j) { j["state"] = static_cast<int>(t.state_); });
}

std::shared_ptr<TorvaPlugin::AssetManager>& BundleThumbScript::opened() {
  static std::shared_ptr<TorvaPlugin::AssetManager> manager;
  return manager;
}

void BundleThumbScript::show(State s) {
  state_ = s;
  if (thumbnail) thumbnail->setActive(s != State::Hidden);
  if (badge) badge->setActive(s == State::Downloadable);
  const bool room = s != State::Hidden;
  if (room == roomMade_) return;
  roomMade_ = room;
  for (auto& o : makeRoom)
    if (o) o->transform().setLocalPosition(o->transform().localPosition() + (room ? roomShift : roomShift * -1.0f));
}

void BundleThumbScript::setWords(const std::string& words) {
  if (loadingWords) loadingWords->text = words;
}

void BundleThumbScript::start() {
  show(State::Hidden);
  auto* root = TorvaPlugin::PluginManager::Instance.get();
  if (!root || bundleName.empty()) return;
  if (opened() && opened()->assetBundle) {
    show(State::Downloaded);
    return;
  }
  if (root->GetAssetManager("")->IsBundlePresent(bundleName)) {
    show(State::Downloaded);
    return;
  }
  const std::string server = contentServer();
  if (!server.empty()) startTask(askServer(server + "/bundles/index.json"), "askServer");
}

stage::Task BundleThumbScript::askServer(std::string listAddress) {
  std::shared_ptr<stage::WebRequest> request = stage::WebRequest::get(listAddress);
  co_await request->wait();
  if (!request->succeeded()) {
    stage::logInfo("No bonus rhymes on offer: " + request->error());
    co_return;
  }
  const auto doc = nlohmann::json::parse(request->text(), nullptr, false);
  if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_array()) {
    stage::logWarning("The bundle list " + listAddress + " is not a list of bundles; no bonus rhymes");
    co_return;
  }
  for (const auto& item : doc["bundles"])
    if (item.is_object() && item.value("file", "") == bundleName) {
      if (state_ == State::Hidden) show(State::Downloadable);
      co_return;
    }
}

void BundleThumbScript::update() {
  if (state_ != State::Downloadable && state_ != State::Downloaded) return;
  stage::SceneObject* hit = stage::tappedObject();
  if (!hit || !thumbnail || hit->name() != thumbnail->name()) return;
  startTask(openBundle(), "openBundle");
}

stage::Task BundleThumbScript::openBundle() {
  const State before = state_;
  state_ = State::Opening;
  std::shared_ptr<TorvaPlugin::AssetManager> manager = opened();
  const std::string loading = TorvaPlugin::Localization::CSV::localizedText("loading", "Loading");
  if (!manager || !manager->assetBundle) {
    auto* root = TorvaPlugin::PluginManager::Instance.get();
    if (!root) {
      state_ = before;
      co_return;
    }
    manager = root->GetAssetManager(contentServer() + "/bundles/");
    if (loadingtxt) loadingtxt->setActive(true);
    setWords(loading + " 0%");
    auto id = manager->downloadProgress.subscribe(
        [this, loading](int percent) { setWords(loading + " " + std::to_string(percent) + "%"); });
    stage::Task fetch = manager->DownloadOrLoadAssetBundle(bundleName);
    co_await fetch;
    manager->downloadProgress.unsubscribe(id);
    if (!manager->assetBundle) {
      stage::logError("The bonus rhyme " + bundleName + " could not be opened");
      if (loadingtxt) loadingtxt->setActive(false);
      state_ = before;
      co_return;
    }
    opened() = manager;
  }
  manager->LoadSceneFromBundle();  // puts the bundle's scenes on the build list
  if (auto* gm = stage::findObjectOfType<GameManager>())
    gm->OpenRhymes(sceneName);  // the loading text, the music, the load, as for any rhyme
  else
    stage::loadScene(std::string_view(sceneName));
}

}  // namespace rhymes
