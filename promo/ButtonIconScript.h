#pragma once
// The home screen's promotion corner: an icon of another app of the maker, replaced every five
// seconds, and the full-screen house interstitial in its general or tablet layout, faded in and
// out. Taps ask a small sum first (off Android; on Android they open nothing).
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "promo/XmlDownloaderVellScript.h"

namespace stage {
class Button;
class Image;
class Text;
class InputField;
class Graphic;
class Animator;
}  // namespace stage

namespace rhymes {

class ButtonIconScript : public stage::Component {
 public:
  static void describe(stage::Describe<ButtonIconScript>& d);

  std::string Analytics_appname;
  std::string clickableLink;
  stage::Ref<stage::Button> currentBtn;
  stage::Ref<stage::Image> bgImage, iconImg, interstialImg, interstialImg2;
  stage::Ref<stage::Text> displayText;
  stage::AssetRef<stage::Sprite> defaultIcon, defaultBgImg, defaultInterstitialImgOther, defaultInterstitialImgIpad;
  stage::Ref<stage::SceneObject> interstialAdGMObj, interstialAdImageGMObj_Ipad, interstialAdImageGMObj, closeBtn_Ipad,
      closeBtn;
  // Optional: told "ShowAd" as well; the fade itself runs here over fadeGraphics.
  stage::Ref<stage::Animator> interstialAdAnimator;
  std::vector<stage::Ref<stage::Graphic>> fadeGraphics;
  double fadeOutAnimTime = 1.0;
  double fadeInTime = 0.4;
  stage::Ref<stage::SceneObject> panel;
  bool displayInterstitial_banner_once = true;
  stage::Ref<stage::SceneObject> ParentalGate;
  stage::Ref<stage::InputField> parental_inputtext;
  int parental_result = 0;
  stage::Ref<stage::Text> parental_questtext;

  // True while the full-screen house interstitial is up (read by the home screen).
  static inline bool interstitialAdsShowing = false;
  static inline bool interstitialAdsShown = false;
  static inline bool showview = false;

  void onEnable() override;
  void onDisable() override;
  void start() override;
  void update() override;

  void ButtonClicked();
  void parental_Submit();
  void parental_goback();
  void HideIconAds();
  void ShowIconAds();
  void InterstialAdClickedOrClosed(bool _clicked);
  void NavigateToBannerUrl();
  void showImgOfApp();

  void HandlefinishedDownloadingXML(bool finished);
  void HandlefinishedDownloadingImg(bool finished);
  void XmlDownloaderVellScript_finishedLoading(bool _status);
  void XmlDownloaderVellScript_checkslowconnection();

  bool showAd() const { return showAd_; }
  // The interstitial's current opacity (0 hidden .. 1 shown).
  float fade() const { return fade_; }

 private:
  void DisplayIconAndTxt(bool _canDisplay);
  void iconPicked(SpritePtr sprite, std::string url, TextList list, SpritePtr bg);
  void ShowDefaultImg();
  void showDownloadedInterstitial();
  void Toggle_InterstitialButtons();
  void ShowDefaultInterstitial();
  void setShowAd(bool on);
  void applyFade();
  stage::Task forSlowInternet();
  stage::Task FadeOutAnimFinished();
  IconCallback callback();

  stage::Notification<bool>::Id xmlId_ = 0, imgId_ = 0, loadedId_ = 0;
  stage::Notification<>::Id slowId_ = 0;
  bool showAd_ = false;
  float fade_ = 0;
  std::vector<float> fadeBase_;  // each faded graphic's own opacity
};

}  // namespace rhymes
