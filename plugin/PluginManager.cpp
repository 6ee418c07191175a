#include "plugin/PluginManager.h"

#include <exception>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "engine/ui/canvas.h"
#include "plugin/AssetManager.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PlayerInfo.h"
#include "plugin/ui/ParentalGate.h"

namespace TorvaPlugin {

// ---- PluginResources ----

void PluginResources::describe(stage::Describe<PluginResources>& d) {
  d.field("Localization", &PluginResources::Localization)
      .field("RateUsDialog", &PluginResources::RateUsDialog)
      .field("ParentalGate", &PluginResources::ParentalGate)
      .field("Feedback", &PluginResources::Feedback)
      .field("RateUsStar", &PluginResources::RateUsStar);
}

void PluginResources::awake() {
  for (stage::SceneObject* t : {RateUsDialog.get(), ParentalGate ? ParentalGate->gameObject() : nullptr,
                                Feedback.get(), RateUsStar.get()})
    if (t) t->setActive(false);
}

stage::SceneObject* PluginResources::GetSceneObject(const std::string& sceneObjectName) const {
  if (sceneObjectName.empty()) return nullptr;
  return object().child(sceneObjectName);
}

// ---- PluginManager ----

void PluginManager::describe(stage::Describe<PluginManager>& d) {
  d.state([](const PluginManager& m, nlohmann::json& j) {
    j["isInstance"] = PluginManager::Instance.get() == &m;
    j["localizationReady"] = m.localization_ && m.localization_->isReady();
  });
}

PluginManager::PluginManager() = default;
PluginManager::~PluginManager() = default;

void PluginManager::awake() {
  IsDebugBuild = stage::device().isDevelopmentBuild;
  if (IsReady() && Instance.get() != this) {
    // A reloaded first scene brings its own copy of the root: the live one stays untouched.
    stage::destroy(gameObject());
    return;
  }
  Instance = this;
  stage::dontDestroyOnLoad(gameObject());
  Resources = getComponent<PluginResources>();
  if (!Resources) stage::logWarning("PluginManager on '" + object().path() + "': no PluginResources beside it");

  // The services, in this order; each constructor may reach the root through Instance.
  localization_ = std::make_unique<Localization::CSV::LocalizationManager>();
  // ui: the native dialog bridge is created here when it lands.
  // adManager: the ad manager is created here when it lands (it shows the banner at once).
  // webView: the web-view manager is created here when it lands.
  // moreAppsThumb: the more-apps thumbnails are created here when they land (they start their download).

  playerInfo = PlayerInfo::GetPlayerInfo();  // records this launch; nothing sends the player data
}

void PluginManager::update() {
  if (!moreAppsClose) return;
  moreAppsClose = false;
  if (!webViewClosed.empty()) webViewClosed.raise(true);
}

std::shared_ptr<AssetManager> PluginManager::GetAssetManager(const std::string& uri) const {
  return std::make_shared<AssetManager>(uri);
}

stage::Canvas* PluginManager::FetchCanvas() { return stage::findObjectOfType<stage::Canvas>(); }

stage::Task PluginManager::runThenWaitFrame(std::function<void()> action) {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    stage::logException("PluginManager.RunAsResumable", e);
  }
  co_await stage::nextFrame();
}

void PluginManager::RunAsResumable(std::function<void()> action) {
  startTask(runThenWaitFrame(std::move(action)), "RunAsResumable");
}

void PluginManager::Log(const std::string&) {}

}  // namespace TorvaPlugin
