#pragma once
// The app's one door to advertising: the bottom banner, paced interstitials and rewarded ads
// (behind the parental gate when asked). Created once by the plug-in root, which hosts its
// delayed calls; the shell shows and hides the banner and asks for interstitials through it.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "plugin/ads/AdService.h"

namespace TorvaPlugin::Ads {

class AdManager {
 public:
  using Handler = std::function<void(bool)>;

  // Initialises the service, attaches it to the root's object, subscribes to its events and
  // shows the banner at the bottom. Needs the live root (PluginManager::Instance).
  explicit AdManager(std::unique_ptr<AdService> service);
  ~AdManager();
  AdManager(const AdManager&) = delete;
  AdManager& operator=(const AdManager&) = delete;

  void ShowBannerAd();
  void HideBannerAd();
  void DestroyBannerAd();
  // Keeps interstitialHandler (even when no ad will show); false when no interstitial is ready.
  bool ShowInterstitialAd(Handler interstitialHandler);
  // Keeps handler; false when no rewarded ad is ready. With showParentalGate the ad shows only
  // after a right answer (a wrong one shows nothing and calls nothing); true at once.
  bool ShowRewardAd(Handler handler, bool showParentalGate);
  // The stored "reward_20" flag; setting it writes the settings store at once.
  bool IsRewarded() const;
  void IsRewarded(bool value);

  AdService& service() { return *service_; }

  // Seconds to wait before a completion reaches its handler, for the reporting network.
  static float GetPopupDelayTime(const std::string& network);
  // Waits `delay` (a zero delay still waits a frame), then calls; a negative delay or an
  // empty call ends at once without calling.
  static stage::Task DelayResumable(float delay, std::function<void()> call);

 private:
  void InterstitialAdCompletedHandler(const std::string& network, const std::string& location);
  void RewardedAdCompletedHandler(const std::string& network, const std::string& placement);
  void RewardedAdSkippedHandler(const std::string& network, const std::string& placement);
  // Hands `handler(value)` to a delay task on the root.
  void callLater(const std::string& network, const Handler& handler, bool value);

  Handler interstitialHandler;
  Handler handler;
  std::unique_ptr<AdService> service_;
  std::uint64_t rewardedId_ = 0, skippedId_ = 0, interstitialId_ = 0;
};

}  // namespace TorvaPlugin::Ads
