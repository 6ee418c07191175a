#pragma once
// An advertising service for tests and automation: ready or not as told, and it reports a
// completed or skipped ad when told to. It records what it was asked.
#include <string>
#include <vector>

#include "plugin/ads/AdService.h"

namespace TorvaPlugin::Ads {

class ScriptedAdService : public AdService {
 public:
  std::string name() const override { return "scripted"; }
  void initialize() override;
  void attach(stage::SceneObject& host) override;
  void showBanner(BannerPosition position) override;
  void hideBanner() override;
  void destroyBanner() override;
  bool isInterstitialReady() const override { return interstitialReady; }
  bool isRewardedReady() const override { return rewardedReady; }
  void showInterstitial() override;
  void showRewarded() override;

  // The events, as a network would report them.
  void completeInterstitial(const std::string& network = "scripted", const std::string& location = "default");
  void completeRewarded(const std::string& network = "scripted", const std::string& placement = "default");
  void skipRewarded(const std::string& network = "scripted", const std::string& placement = "default");

  bool interstitialReady = true;
  bool rewardedReady = true;
  bool bannerShown = false;
  int interstitialsShown = 0;
  int rewardedShown = 0;
  // Every call in order: "initialize", "attach <object>", "banner bottom", "hide banner", ...
  std::vector<std::string> calls;
};

}  // namespace TorvaPlugin::Ads
