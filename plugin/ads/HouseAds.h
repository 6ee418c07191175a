#pragma once
// The house-ads service: the maker's own promotions, from the promotion catalogue (the
// downloaded copy when the content server answers, the packaged one otherwise), as a bottom
// banner and a full-screen interstitial, each marked "Ad". The interstitial closes by its
// close button (shown after closeButtonDelay, at most 5 seconds) or the Back key, and its
// completion is reported at the close. It never shows by itself, has no rewarded ads, and
// sends nothing about the child anywhere: the only requests are the catalogue's pictures.
// A tap on a picture leaves the app only through the parental gate and the address opener.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "plugin/ads/AdService.h"

namespace stage {
class Image;
class Button;
class RectTransform;
struct Sprite;
}  // namespace stage

namespace rhymes {
class XmlDownloaderVellScript;
}

namespace TorvaPlugin::Ads {

// The house ads on screen, on the root's object. Its layout is the root's "HouseAds" child:
// a canvas with "Banner/AdPicture" and "Interstitial/Card/AdPicture" (images with buttons) and
// "Interstitial/AdClose" (a button).
class HouseAdsView : public stage::Component {
 public:
  static void describe(stage::Describe<HouseAdsView>& d);

  double closeButtonDelay = 1.0;  // seconds until the close button shows; clamped to 0..5

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  bool hasLayout() const { return static_cast<bool>(layout_); }
  void showBanner(BannerPosition position);
  void hideBanner();
  void destroyBanner();
  bool bannerShowing() const { return bannerWanted_; }
  bool interstitialReady() const;
  bool interstitialShowing() const { return interstitialUp_; }
  bool closeButtonShowing() const;
  void showInterstitial();

  // Button operations.
  void CloseInterstitial();
  void InterstitialClicked();
  void BannerClicked();

  // Where each picture leads (the build's default store page for the packaged defaults).
  const std::string& bannerAddress() const { return bannerUrl_; }
  const std::string& interstitialAddress() const { return interUrl_; }

  // Told when the interstitial has gone (by its button, its picture or Back).
  std::function<void()> onClosed;

 private:
  void bind();
  void refresh();
  void pickBanner();
  void prepareInterstitial();
  void closeInterstitial(bool followLink);
  stage::Task downloadInterstitial(std::string image, std::string address);
  stage::Task downloadBanner(std::string image, std::string address);
  static std::optional<int> nextEntry(const rhymes::XmlDownloaderVellScript& c, const std::string& prefix,
                                      const char* countTag, int previous);
  static void leaveApp(const std::string& address);

  stage::Ref<stage::SceneObject> layout_, banner_, interstitial_, close_;
  stage::Ref<stage::Image> bannerImage_, interImage_;
  stage::Ref<stage::RectTransform> bannerRect_, card_;
  std::shared_ptr<stage::Sprite> defaultBanner_, defaultInter_, interSprite_;
  std::string bannerUrl_, interUrl_;
  bool bannerWanted_ = false, interstitialUp_ = false, bannerPicked_ = false;
  bool tapsHeld_ = false;  // world taps stay blocked until the closing touch is gone
  int interPick_ = -1, bannerPick_ = -1;
  double shownAt_ = 0;
  std::uint64_t catalogueId_ = 0;
};

class HouseAdService : public AdService {
 public:
  ~HouseAdService() override;
  std::string name() const override { return "house"; }
  void initialize() override;
  void attach(stage::SceneObject& host) override;
  void showBanner(BannerPosition position) override;
  void hideBanner() override;
  void destroyBanner() override;
  bool isInterstitialReady() const override;
  bool isRewardedReady() const override { return false; }
  void showInterstitial() override;
  void showRewarded() override;

  HouseAdsView* view() const { return view_.get(); }

 private:
  stage::Ref<HouseAdsView> view_;
};

}  // namespace TorvaPlugin::Ads
