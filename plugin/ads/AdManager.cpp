#include "plugin/ads/AdManager.h"

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "plugin/PluginManager.h"
#include "plugin/ui/UIManager.h"

namespace TorvaPlugin::Ads {

namespace {
constexpr const char* kRewardKey = "reward_20";
}

AdManager::AdManager(std::unique_ptr<AdService> service) : service_(std::move(service)) {
  service_->initialize();
  if (PluginManager::IsReady())
    service_->attach(PluginManager::Instance->object());
  else
    stage::logWarning("AdManager: no plug-in root to attach the ad service to");
  rewardedId_ = service_->rewardedCompleted.subscribe(
      [this](const std::string& n, const std::string& p) { RewardedAdCompletedHandler(n, p); });
  skippedId_ = service_->rewardedSkipped.subscribe(
      [this](const std::string& n, const std::string& p) { RewardedAdSkippedHandler(n, p); });
  interstitialId_ = service_->interstitialCompleted.subscribe(
      [this](const std::string& n, const std::string& l) { InterstitialAdCompletedHandler(n, l); });
  ShowBannerAd();
}

AdManager::~AdManager() = default;

void AdManager::ShowBannerAd() { service_->showBanner(BannerPosition::Bottom); }
void AdManager::HideBannerAd() { service_->hideBanner(); }
void AdManager::DestroyBannerAd() { service_->destroyBanner(); }

bool AdManager::ShowInterstitialAd(Handler h) {
  interstitialHandler = std::move(h);
  if (!service_->isInterstitialReady()) return false;
  service_->showInterstitial();
  return true;
}

bool AdManager::ShowRewardAd(Handler h, bool showParentalGate) {
  handler = std::move(h);
  if (!service_->isRewardedReady()) return false;
  if (!showParentalGate) {
    service_->showRewarded();
    return true;
  }
  UI::UIManager* ui = PluginManager::IsReady() ? PluginManager::Instance->ui() : nullptr;
  if (!ui) {
    stage::logWarning("AdManager: no parental gate without the plug-in root; no rewarded ad");
    return true;
  }
  auto& r = stage::random();
  const int num1 = r.range(1, 9), num2 = r.range(1, 9);
  AdService* service = service_.get();
  ui->showParentalDialog(num1, num2, [service](bool passed) {
    if (passed) service->showRewarded();
  });
  return true;
}

bool AdManager::IsRewarded() const { return stage::settings().getInt(kRewardKey, 0) == 1; }

void AdManager::IsRewarded(bool value) {
  stage::settings().setInt(kRewardKey, value ? 1 : 0);
  stage::settings().save();
}

float AdManager::GetPopupDelayTime(const std::string& network) {
  // One network's pop-up on the other store's platform needs a moment to go before the app
  // may show anything; which network that is belongs to the build.
  const stage::BuildConfig& c = stage::buildConfig();
  const std::string slow = c.getString("ads.popupDelay.network", "");
  if (stage::device().platform == stage::RuntimePlatform::IPhonePlayer && !slow.empty() && network == slow)
    return 0.5f;
  return 0.0f;
}

stage::Task AdManager::DelayResumable(float delay, std::function<void()> call) {
  if (delay < 0 || !call) co_return;
  co_await stage::seconds(delay);
  call();
}

void AdManager::callLater(const std::string& network, const Handler& h, bool value) {
  if (!PluginManager::IsReady()) {
    stage::logWarning("AdManager: no plug-in root to wait on; the ad's handler is not called");
    return;
  }
  std::function<void()> call;
  if (h) call = [h, value] { h(value); };
  PluginManager::Instance->startTask(DelayResumable(GetPopupDelayTime(network), std::move(call)), "DelayResumable");
}

void AdManager::InterstitialAdCompletedHandler(const std::string& network, const std::string&) {
  stage::logInfo("Interstitial ad has completed.");
  callLater(network, interstitialHandler, true);
}

void AdManager::RewardedAdCompletedHandler(const std::string& network, const std::string&) {
  stage::logInfo("Rewarded ad has completed. The user should be rewarded now.");
  callLater(network, handler, true);
}

void AdManager::RewardedAdSkippedHandler(const std::string& network, const std::string&) {
  stage::logInfo("Rewarded ad was skipped. The user should NOT be rewarded.");
  callLater(network, handler, false);
}

}  // namespace TorvaPlugin::Ads
