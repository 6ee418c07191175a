#pragma once
// The advertising service behind the ad manager. Which one runs is the build setting
// "ads.service": "house" (the maker's own promotions, the default) or "scripted" (tests).
// Every call and every event happens on the frame loop.
#include <memory>
#include <string>

#include "engine/core/notification.h"

namespace stage {
class SceneObject;
}

namespace TorvaPlugin::Ads {

enum class BannerPosition { Top, Bottom };

class AdService {
 public:
  virtual ~AdService() = default;
  // The name the service reports its events with.
  virtual std::string name() const = 0;

  // Starts the service's run-time support; called once, before anything else.
  virtual void initialize() = 0;
  // Adds the service's component to `host`, the plug-in root's object (it survives loads).
  virtual void attach(stage::SceneObject& host) = 0;

  virtual void showBanner(BannerPosition position) = 0;
  virtual void hideBanner() = 0;
  // Hides the banner and forgets its picture; a later showBanner starts afresh.
  virtual void destroyBanner() = 0;

  virtual bool isInterstitialReady() const = 0;
  virtual bool isRewardedReady() const = 0;
  // Each shows its ad if one is ready and does nothing otherwise.
  virtual void showInterstitial() = 0;
  virtual void showRewarded() = 0;

  // Raised when a full-screen ad has gone: (network, location) and (network, placement).
  stage::Notification<std::string, std::string> interstitialCompleted;
  stage::Notification<std::string, std::string> rewardedCompleted;
  stage::Notification<std::string, std::string> rewardedSkipped;
};

// The service the build setting "ads.service" names; an unknown name logs a line and gives
// the house service.
std::unique_ptr<AdService> makeAdService();

}  // namespace TorvaPlugin::Ads
