#include "promo/ButtonIconScript.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "promo/InlineGate.h"
#include "shell/GameManager.h"

namespace rhymes {

namespace {
using X = XmlDownloaderVellScript;

void show(stage::SceneObject* o, bool on) {
  if (o) o->setActive(on);
}
template <class T>
void show(const stage::Ref<T>& c, bool on) {
  if (c) c->gameObject()->setActive(on);
}
bool onIPad() {
  const stage::DeviceInfo& d = stage::device();
  return d.platform == stage::RuntimePlatform::IPhonePlayer && d.deviceModel.find("iPad") != std::string::npos;
}
}  // namespace

void ButtonIconScript::describe(stage::Describe<ButtonIconScript>& d) {
  d.field("Analytics_appname", &ButtonIconScript::Analytics_appname)
      .field("clickableLink", &ButtonIconScript::clickableLink)
      .field("currentBtn", &ButtonIconScript::currentBtn)
      .field("bgImage", &ButtonIconScript::bgImage)
      .field("iconImg", &ButtonIconScript::iconImg)
      .field("interstialImg", &ButtonIconScript::interstialImg)
      .field("interstialImg2", &ButtonIconScript::interstialImg2)
      .field("displayText", &ButtonIconScript::displayText)
      .field("defaultIcon", &ButtonIconScript::defaultIcon)
      .field("defaultBgImg", &ButtonIconScript::defaultBgImg)
      .field("defaultInterstitialImgOther", &ButtonIconScript::defaultInterstitialImgOther)
      .field("defaultInterstitialImgIpad", &ButtonIconScript::defaultInterstitialImgIpad)
      .field("interstialAdGMObj", &ButtonIconScript::interstialAdGMObj)
      .field("interstialAdImageGMObj_Ipad", &ButtonIconScript::interstialAdImageGMObj_Ipad)
      .field("interstialAdImageGMObj", &ButtonIconScript::interstialAdImageGMObj)
      .field("closeBtn_Ipad", &ButtonIconScript::closeBtn_Ipad)
      .field("closeBtn", &ButtonIconScript::closeBtn)
      .field("interstialAdAnimator", &ButtonIconScript::interstialAdAnimator)
      .field("fadeGraphics", &ButtonIconScript::fadeGraphics)
      .field("fadeOutAnimTime", &ButtonIconScript::fadeOutAnimTime)
      .field("fadeInTime", &ButtonIconScript::fadeInTime)
      .field("panel", &ButtonIconScript::panel)
      .field("displayInterstitial_banner_once", &ButtonIconScript::displayInterstitial_banner_once)
      .field("ParentalGate", &ButtonIconScript::ParentalGate)
      .field("parental_inputtext", &ButtonIconScript::parental_inputtext)
      .field("parental_questtext", &ButtonIconScript::parental_questtext)
      .op("ButtonClicked", &ButtonIconScript::ButtonClicked)
      .op("parental_Submit", &ButtonIconScript::parental_Submit)
      .op("parental_goback", &ButtonIconScript::parental_goback)
      .op("HideIconAds", &ButtonIconScript::HideIconAds)
      .op("ShowIconAds", &ButtonIconScript::ShowIconAds)
      .op("InterstialAdClickedOrClosed", &ButtonIconScript::InterstialAdClickedOrClosed)
      .op("showImgOfApp", &ButtonIconScript::showImgOfApp)
      .state([](const ButtonIconScript& b, nlohmann::json& j) {
        j["clickableLink"] = b.clickableLink;
        j["showAd"] = b.showAd_;
        j["interstitialAdsShowing"] = interstitialAdsShowing;
        j["parental_result"] = b.parental_result;
      });
}

IconCallback ButtonIconScript::callback() {
  return [this](SpritePtr s, std::string u, TextList l, SpritePtr b) { iconPicked(std::move(s), std::move(u), std::move(l), std::move(b)); };
}

void ButtonIconScript::onEnable() {
  if (!defaultIcon) stage::logError("Default image dalo yaar.....");
  if (!defaultBgImg) stage::logError("Default Bg image dalo Mitra.....");
  xmlId_ = X::finishedDownloadingXML.subscribe([this](bool f) { HandlefinishedDownloadingXML(f); });
  imgId_ = X::finishedDownloadingImg.subscribe([this](bool f) { HandlefinishedDownloadingImg(f); });
  if (showview) {
    loadedId_ = X::finishedLoading.subscribe([this](bool s) { XmlDownloaderVellScript_finishedLoading(s); });
    slowId_ = X::checkslowconnection.subscribe([this] { XmlDownloaderVellScript_checkslowconnection(); });
  } else {
    showview = true;
  }
  show(interstialAdGMObj.get(), false);
  DisplayIconAndTxt(false);
}

void ButtonIconScript::onDisable() {
  X::finishedDownloadingXML.unsubscribe(xmlId_);
  X::finishedDownloadingImg.unsubscribe(imgId_);
  X::finishedLoading.unsubscribe(loadedId_);
  X::checkslowconnection.unsubscribe(slowId_);
  xmlId_ = imgId_ = loadedId_ = slowId_ = 0;
}

void ButtonIconScript::DisplayIconAndTxt(bool _canDisplay) {
  show(bgImage, _canDisplay);
  show(iconImg, _canDisplay);
  show(displayText, _canDisplay);
  if (currentBtn) currentBtn->interactable = _canDisplay;
}

void ButtonIconScript::start() {
  X* x = X::instance;
  if (!x) return;
  if (!interstitialAdsShown) {
    if (x->interstialImgDownloaded()) {
      if (displayInterstitial_banner_once) interstitialAdsShown = true;
      showDownloadedInterstitial();
    } else {
      x->LoadInterstialAd();
    }
  }
  ShowIconAds();
}

void ButtonIconScript::ShowIconAds() { invokeRepeating("showImgOfApp", 0.1, 5.0); }

void ButtonIconScript::HideIconAds() {
  if (currentBtn) currentBtn->gameObject()->setActive(false);
  cancelInvoke("showImgOfApp");
}

void ButtonIconScript::showImgOfApp() {
  if (!object().activeInHierarchy() || !X::instance) return;
  startTask(X::instance->DownloadImgOfApp(callback()), "DownloadImgOfApp");
}

void ButtonIconScript::iconPicked(SpritePtr sprite, std::string url, TextList list, SpritePtr bg) {
  if (url.empty() || !bg) {
    ShowDefaultImg();
    return;
  }
  stage::logInfo("Icon img downloaded");
  if (iconImg) iconImg->setSprite(sprite);
  if (bgImage) bgImage->setSprite(bg);
  clickableLink = url;
  DisplayIconAndTxt(true);
  if (!list || list->size() < 4) {
    // Without a text and a full colour the line stays hidden.
    show(displayText, false);
    return;
  }
  if (displayText) {
    displayText->text = (*list)[0];
    auto channel = [&](std::size_t i) { return std::clamp(std::stof((*list)[i]) / 255.0f, 0.0f, 1.0f); };
    displayText->color = stage::Color{channel(1), channel(2), channel(3), 1};
  }
}

void ButtonIconScript::HandlefinishedDownloadingXML(bool finished) {
  if (finished) {
    stage::logInfo("xml downloading completed");
    if (X::instance) startTask(X::instance->DownloadImgOfApp(callback()), "DownloadImgOfApp");
  } else {
    stage::logInfo("no xml file or no internet connection");
    ShowDefaultImg();
  }
}

void ButtonIconScript::HandlefinishedDownloadingImg(bool finished) {
  if (!finished) ShowDefaultImg();
}

void ButtonIconScript::ShowDefaultImg() {
  stage::logInfo("Showing default img");
  DisplayIconAndTxt(true);
  if (iconImg) iconImg->setSprite(defaultIcon.asset);
  if (bgImage) bgImage->setSprite(defaultBgImg.asset);
  if (displayText) {
    displayText->text = "Rhymes";
    displayText->color = stage::Color{0, 0, 0, 1};
  }
  clickableLink = X::defaultStoreAddress();
}

void ButtonIconScript::Toggle_InterstitialButtons() {
  show(panel.get(), true);
  show(interstialAdGMObj.get(), true);
  show(interstialAdImageGMObj.get(), !X::interstitial_ipad);
  show(closeBtn.get(), !X::interstitial_ipad);
  show(interstialAdImageGMObj_Ipad.get(), X::interstitial_ipad);
  show(closeBtn_Ipad.get(), X::interstitial_ipad);
}

void ButtonIconScript::setShowAd(bool on) {
  showAd_ = on;
  if (interstialAdAnimator) interstialAdAnimator->setBool("ShowAd", on);
}

void ButtonIconScript::showDownloadedInterstitial() {
  Toggle_InterstitialButtons();
  if (interstialImg && X::instance) interstialImg->setSprite(X::instance->interstialImg());
  if (interstialImg2 && X::instance) interstialImg2->setSprite(X::instance->interstialImg2());
  if (currentBtn) currentBtn->gameObject()->setActive(false);
  interstitialAdsShowing = true;
  setShowAd(true);
}

void ButtonIconScript::XmlDownloaderVellScript_finishedLoading(bool _status) {
  if (interstitialAdsShowing) return;
  if (!_status) {
    stage::logInfo("finished downloading status is false may be bcoz the image is unvailable or image name is not correct");
    return;
  }
  if (interstitialAdsShown) return;
  showDownloadedInterstitial();
}

void ButtonIconScript::XmlDownloaderVellScript_checkslowconnection() { startTask(forSlowInternet(), "forSlowInternet"); }

stage::Task ButtonIconScript::forSlowInternet() {
  co_await stage::seconds(5);
  const bool empty = !(interstialImg2 && interstialImg2->sprite) || !(interstialImg && interstialImg->sprite);
  if (empty && interstialAdGMObj && interstialAdGMObj->activeInHierarchy()) {
    stage::logInfo("slow internet");
    ShowDefaultInterstitial();
  }
}

void ButtonIconScript::ShowDefaultInterstitial() {
  stage::logInfo("Show Default Interstitial Image");
  X::interstitial_ipad = onIPad();
  Toggle_InterstitialButtons();
  if (interstialImg) interstialImg->setSprite(defaultInterstitialImgOther.asset);
  if (interstialImg2) interstialImg2->setSprite(defaultInterstitialImgIpad.asset);
  if (currentBtn) currentBtn->gameObject()->setActive(false);
  interstitialAdsShowing = true;
  setShowAd(true);
  if (X::instance) X::instance->interstialClickableURL = X::defaultStoreAddress();
}

void ButtonIconScript::InterstialAdClickedOrClosed(bool _clicked) {
  setShowAd(false);
  if (X* x = X::instance) {
    if (X::onAndroid()) {
      x->AdClickedOrCloseBtnClicked(_clicked);
    } else if (_clicked) {
      x->Clicked_Adtype = "Interstitial";
      parental_result = InlineGate::open(ParentalGate.get(), parental_inputtext.get(), parental_questtext.get());
    } else {
      x->AdClickedOrCloseBtnClicked(false);
    }
  }
  startTask(FadeOutAnimFinished(), "FadeOutAnimFinished");
  if (displayInterstitial_banner_once) interstitialAdsShown = true;
}

stage::Task ButtonIconScript::FadeOutAnimFinished() {
  co_await stage::seconds(fadeOutAnimTime);
  show(interstialAdGMObj.get(), false);
  show(panel.get(), false);
  if (HomeScreenScript::backpressed) HomeScreenScript::exitapp = true;
  if (currentBtn) currentBtn->gameObject()->setActive(true);
  interstitialAdsShowing = false;
}

void ButtonIconScript::update() { applyFade(); }

void ButtonIconScript::applyFade() {
  const float dt = stage::time().deltaTime;
  const double span = showAd_ ? fadeInTime : fadeOutAnimTime;
  const float step = span > 0 ? static_cast<float>(dt / span) : 1.0f;
  fade_ = std::clamp(fade_ + (showAd_ ? step : -step), 0.0f, 1.0f);
  if (fadeBase_.size() != fadeGraphics.size()) {
    fadeBase_.clear();
    for (auto& g : fadeGraphics) fadeBase_.push_back(g ? g->color.a : 1.0f);
  }
  for (std::size_t i = 0; i < fadeGraphics.size(); ++i)
    if (fadeGraphics[i]) fadeGraphics[i]->color.a = fadeBase_[i] * fade_;
}

void ButtonIconScript::ButtonClicked() {
  if (X::onAndroid()) {
    NavigateToBannerUrl();
    return;
  }
  if (X::instance) X::instance->Clicked_Adtype = "Banner";
  parental_result = InlineGate::open(ParentalGate.get(), parental_inputtext.get(), parental_questtext.get());
}

void ButtonIconScript::NavigateToBannerUrl() {
  if (X::onAndroid()) return;
  X::openStoreAddress(clickableLink + "&ct=SmallIcon-" + Analytics_appname + "&mt=8");
}

void ButtonIconScript::parental_Submit() {
  switch (InlineGate::submit(parental_inputtext.get(), parental_result)) {
    case InlineGate::Outcome::Ignored:
    case InlineGate::Outcome::Wrong: return;
    case InlineGate::Outcome::Right: break;
  }
  if (X* x = X::instance) {
    if (x->Clicked_Adtype == "Banner")
      NavigateToBannerUrl();
    else if (x->Clicked_Adtype == "Interstitial")
      x->NavigateToInterstitialUrl();
  }
  show(ParentalGate.get(), false);
}

void ButtonIconScript::parental_goback() { show(ParentalGate.get(), false); }

}  // namespace rhymes
