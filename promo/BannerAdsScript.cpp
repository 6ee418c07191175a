#include "promo/BannerAdsScript.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "promo/InlineGate.h"

namespace rhymes {

namespace {
using X = XmlDownloaderVellScript;

stage::SceneObject* frameOf(const stage::Ref<stage::Image>& picture) {
  return picture ? picture->gameObject()->parent() : nullptr;
}
}  // namespace

void BannerAdsScript::describe(stage::Describe<BannerAdsScript>& d) {
  d.field("Analytics_appname", &BannerAdsScript::Analytics_appname)
      .field("bannerLink", &BannerAdsScript::bannerLink)
      .field("bottomBanner", &BannerAdsScript::bottomBanner)
      .field("topBanner", &BannerAdsScript::topBanner)
      .field("defaultBannerImg", &BannerAdsScript::defaultBannerImg)
      .field("bannerType", &BannerAdsScript::bannerType, {{"Top", BannerType::Top}, {"Bottom", BannerType::Bottom}})
      .field("ParentalGate", &BannerAdsScript::ParentalGate)
      .field("parental_inputtext", &BannerAdsScript::parental_inputtext)
      .field("parental_questtext", &BannerAdsScript::parental_questtext)
      .op("DisplayBannerAds", &BannerAdsScript::DisplayBannerAds)
      .op("HideBannerAds", &BannerAdsScript::HideBannerAds)
      .op("BannerAdsClicked", &BannerAdsScript::BannerAdsClicked)
      .op("parental_Submit", &BannerAdsScript::parental_Submit)
      .op("parental_goback", &BannerAdsScript::parental_goback)
      .op("showBannerAds", &BannerAdsScript::showBannerAds)
      .state([](const BannerAdsScript& b, nlohmann::json& j) {
        j["bannerLink"] = b.bannerLink;
        j["shown"] = b.shown_;
        j["parental_result"] = b.parental_result;
      });
}

BannerCallback BannerAdsScript::callback() {
  return [this](SpritePtr s, std::string u, std::string) { bannerPicked(std::move(s), std::move(u)); };
}

void BannerAdsScript::onEnable() {
  xmlId_ = X::finishedDownloadingXML.subscribe([this](bool f) { HandlefinishedDownloadingXML(f); });
}

void BannerAdsScript::onDisable() {
  X::finishedDownloadingXML.unsubscribe(xmlId_);
  xmlId_ = 0;
}

void BannerAdsScript::start() {
  DisplayBannerAds();
  const bool top = bannerType == BannerType::Top;
  if (stage::SceneObject* f = frameOf(bottomBanner)) f->setActive(!top);
  if (stage::SceneObject* f = frameOf(topBanner)) f->setActive(top);
}

// Each call adds one more schedule; HideBannerAds cancels them all.
void BannerAdsScript::DisplayBannerAds() { invokeRepeating("showBannerAds", 0.1, 10.0); }

void BannerAdsScript::HideBannerAds() { cancelInvoke("showBannerAds"); }

void BannerAdsScript::showBannerAds() {
  const bool visible = (bottomBanner && bottomBanner->gameObject()->activeInHierarchy()) ||
                       (topBanner && topBanner->gameObject()->activeInHierarchy());
  if (!visible || !X::instance) return;
  startTask(X::instance->DownloadBanner(callback()), "DownloadBanner");
}

void BannerAdsScript::setOpacities() {
  for (auto* picture : {bottomBanner.get(), topBanner.get()}) {
    if (!picture) continue;
    picture->color.a = 1;
    if (stage::SceneObject* f = picture->gameObject()->parent())
      if (auto* backdrop = f->getComponent<stage::Image>()) backdrop->color.a = 0.6f;
  }
}

void BannerAdsScript::bannerPicked(SpritePtr sprite, std::string url) {
  if (url.empty()) {
    ShowDefaultImg();
    return;
  }
  stage::logInfo("banner img downloaded");
  if (bottomBanner) bottomBanner->setSprite(sprite);
  if (topBanner) topBanner->setSprite(sprite);
  bannerLink = url;
  setOpacities();
  ++shown_;
}

void BannerAdsScript::HandlefinishedDownloadingXML(bool finished) {
  if (finished) {
    if (X::instance) startTask(X::instance->DownloadBanner(callback()), "DownloadBanner");
  } else {
    stage::logInfo("no xml file or no internet connection");
    ShowDefaultImg();
  }
}

void BannerAdsScript::ShowDefaultImg() {
  stage::logInfo("Showing default img");
  if (bottomBanner) bottomBanner->setSprite(defaultBannerImg.asset);
  if (topBanner) topBanner->setSprite(defaultBannerImg.asset);
  setOpacities();
  bannerLink = X::defaultStoreAddress();
}

void BannerAdsScript::BannerAdsClicked() {
  if (X::onAndroid()) {
    NavigateToBannerUrl();
    return;
  }
  if (X::instance) X::instance->Clicked_Adtype = "Banner";
  parental_result = InlineGate::open(ParentalGate.get(), parental_inputtext.get(), parental_questtext.get());
}

void BannerAdsScript::NavigateToBannerUrl() {
  if (X::onAndroid()) return;
  X::openStoreAddress(bannerLink + "&ct=SmallBannerAds-" + Analytics_appname + "&mt=8");
}

void BannerAdsScript::parental_Submit() {
  if (InlineGate::submit(parental_inputtext.get(), parental_result) != InlineGate::Outcome::Right) return;
  if (X* x = X::instance) {
    if (x->Clicked_Adtype == "Banner")
      NavigateToBannerUrl();
    else if (x->Clicked_Adtype == "Interstitial")
      x->NavigateToInterstitialUrl();
  }
  if (ParentalGate) ParentalGate->setActive(false);
}

void BannerAdsScript::parental_goback() {
  if (ParentalGate) ParentalGate->setActive(false);
}

}  // namespace rhymes
