#pragma once
// A house banner for another app of the maker at the top or bottom of the screen, replaced
// every ten seconds; the default banner when the catalogue or a picture is missing. A tap asks
// a small sum first (off Android; on Android it opens nothing).
#include <string>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "promo/XmlDownloaderVellScript.h"

namespace stage {
class Image;
class Text;
class InputField;
}  // namespace stage

namespace rhymes {

class BannerAdsScript : public stage::Component {
 public:
  static void describe(stage::Describe<BannerAdsScript>& d);
  enum class BannerType : int { Top = 0, Bottom = 1 };

  std::string Analytics_appname;
  std::string bannerLink;
  stage::Ref<stage::Image> bottomBanner, topBanner;
  stage::AssetRef<stage::Sprite> defaultBannerImg;
  BannerType bannerType = BannerType::Bottom;
  stage::Ref<stage::SceneObject> ParentalGate;
  stage::Ref<stage::InputField> parental_inputtext;
  int parental_result = 0;
  stage::Ref<stage::Text> parental_questtext;

  void onEnable() override;
  void onDisable() override;
  void start() override;

  void DisplayBannerAds();
  void HideBannerAds();
  void BannerAdsClicked();
  void parental_Submit();
  void parental_goback();
  void HandlefinishedDownloadingXML(bool finished);
  void NavigateToBannerUrl();
  void showBannerAds();
  // Banner pictures shown so far (one per rotation step that brought one).
  int shownCount() const { return shown_; }

 private:
  void bannerPicked(SpritePtr sprite, std::string url);
  void ShowDefaultImg();
  void setOpacities();
  BannerCallback callback();
  stage::Notification<bool>::Id xmlId_ = 0;
  int shown_ = 0;
};

}  // namespace rhymes
