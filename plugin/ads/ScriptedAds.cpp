#include "plugin/ads/ScriptedAds.h"

#include "engine/core/scene_object.h"

namespace TorvaPlugin::Ads {

void ScriptedAdService::initialize() { calls.push_back("initialize"); }
void ScriptedAdService::attach(stage::SceneObject& host) { calls.push_back("attach " + host.name()); }

void ScriptedAdService::showBanner(BannerPosition position) {
  calls.push_back(position == BannerPosition::Bottom ? "banner bottom" : "banner top");
  bannerShown = true;
}
void ScriptedAdService::hideBanner() {
  calls.push_back("hide banner");
  bannerShown = false;
}
void ScriptedAdService::destroyBanner() {
  calls.push_back("destroy banner");
  bannerShown = false;
}

void ScriptedAdService::showInterstitial() {
  calls.push_back("interstitial");
  if (interstitialReady) ++interstitialsShown;
}
void ScriptedAdService::showRewarded() {
  calls.push_back("rewarded");
  if (rewardedReady) ++rewardedShown;
}

void ScriptedAdService::completeInterstitial(const std::string& network, const std::string& location) {
  interstitialCompleted.raise(network, location);
}
void ScriptedAdService::completeRewarded(const std::string& network, const std::string& placement) {
  rewardedCompleted.raise(network, placement);
}
void ScriptedAdService::skipRewarded(const std::string& network, const std::string& placement) {
  rewardedSkipped.raise(network, placement);
}

}  // namespace TorvaPlugin::Ads
