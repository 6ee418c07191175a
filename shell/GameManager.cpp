#include "shell/GameManager.h"

#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/tap.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "plugin/Links.h"
#include "engine/ui/canvas.h"
#include "plugin/PluginManager.h"
#include "plugin/moreapps/MoreAppsThumb.h"
#include "plugin/ads/AdManager.h"
#include "plugin/ads/InterstitialTime.h"
#include "plugin/ui/ParentalGateScript.h"
#include "promo/BannerAdsScript.h"
#include "promo/ButtonIconScript.h"
#include "shell/SceneHash.h"
#include "shell/backgroundMusic.h"

namespace rhymes {

namespace {
void setActive(const stage::Ref<stage::SceneObject>& o, bool on) {
  if (o) o->setActive(on);
}
// The exit question, once until it is answered.
void openExitPanel(bool& exited, const stage::Ref<stage::SceneObject>& exitPanel) {
  if (exited) return;
  exited = true;
  if (exitPanel)
    exitPanel->setActive(true);
  else
    stage::logInfo("Exit Panel Not found");
}
TorvaPlugin::Ads::AdManager* adManager() {
  return TorvaPlugin::PluginManager::IsReady() ? TorvaPlugin::PluginManager::Instance->adManager() : nullptr;
}
}  // namespace

// ---- GameManager ----

void GameManager::describe(stage::Describe<GameManager>& d) {
  d.field("loadingtxt", &GameManager::loadingtxt)
      .field("parentalgate", &GameManager::parentalgate)
      .field("moreAppsCanvas", &GameManager::moreAppsCanvas)
      .op("onPlayButtonClicked", &GameManager::onPlayButtonClicked)
      .op("onBackButtonClicked", &GameManager::onBackButtonClicked)
      .op("InfoButtonClicked", &GameManager::InfoButtonClicked)
      .op("OpenRhymes", &GameManager::OpenRhymes);
}

void GameManager::start() {
  if (IsInternetOn() && TorvaPlugin::PluginManager::IsReady())
    if (auto* thumb = TorvaPlugin::PluginManager::Instance->moreAppsThumb())
      thumb->DisplayMoreAppsThumb(moreAppsCanvas ? moreAppsCanvas->getComponent<stage::Canvas>() : nullptr, 0);
  gm_ = stage::find("BackgroundMusic");
  if (!gm_) {
    stage::logInfo("No  BackgroundMusic");
    return;
  }
  setActive(loadingtxt, false);
  stage::Assets::releaseUnused();  // what no loaded scene uses any more
}

void GameManager::update() {
  if (!stage::input().getKey(stage::KeyCode::Escape)) return;
  switch (stage::activeSceneIndex()) {
    case 0: break;
    case 1:
      showLoading();
      stage::loadScene(0);
      break;
    case 2: stage::loadScene(0); break;
    default:
      showLoading();
      stage::loadScene(1);
      break;
  }
}

void GameManager::showLoading() { setActive(loadingtxt, true); }

void GameManager::onPlayButtonClicked() { stage::loadScene(1); }

void GameManager::onBackButtonClicked() {
  if (!InterstitialTime::Instance)
    stage::logWarning("GameManager: no InterstitialTime has started; no interstitial");
  else if (InterstitialTime::Instance->InterstitialReady())
    if (auto* ads = adManager()) ads->ShowInterstitialAd(nullptr);
  if (stage::activeSceneIndex() == 1) {
    showLoading();
    stage::loadScene(0);
  } else {
    showLoading();
    stage::loadScene(1);
    if (auto* ads = adManager()) ads->ShowBannerAd();
  }
  if (gm_)
    if (auto* m = gm_->getComponent<backgroundMusic>()) m->changeMusic();
}

void GameManager::InfoButtonClicked() {
  if (!parentalgate) {
    stage::logError("GameManager on '" + object().path() + "': no parental gate set");
    return;
  }
  parentalgate->setActive(true);
  if (auto* gate = parentalgate->getComponent<ParentalGateScript>()) gate->Question();
}

void GameManager::OpenRhymes(std::string i) {
  showLoading();
  stage::logInfo("Clicked - " + i);
  if (gm_)
    if (auto* m = gm_->getComponent<backgroundMusic>()) m->stopMusic();
  if (auto* ads = adManager()) ads->HideBannerAd();
  stage::loadScene(std::string_view(i));
}

bool GameManager::IsInternetOn() const {
  return stage::device().internetReachability != stage::NetworkReachability::NotReachable;
}

// ---- ThumbScript ----

void ThumbScript::describe(stage::Describe<ThumbScript>& d) { d.field("isRhymeSelected", &ThumbScript::isRhymeSelected); }

void ThumbScript::update() {
  static const std::pair<const char*, const std::string*> kThumbs[] = {
      {"button1", &SceneHash::Rhyme_JackAndJill}, {"button2", &SceneHash::Rhyme_ItsRaining},
      {"button3", &SceneHash::Rhyme_HumptyDumty}, {"button4", &SceneHash::Rhyme_ItsyBitsy},
      {"button5", &SceneHash::Rhyme_BlackSheep}};
  stage::SceneObject* hit = stage::tappedObject();
  if (!hit || isRhymeSelected) return;
  for (const auto& [t, scene] : kThumbs) {
    if (!hit->compareTag(t)) continue;
    tag = *scene;
    if (stage::SceneObject* o = stage::find("GameManager"))
      if (auto* g = o->getComponent<GameManager>()) g->OpenRhymes(tag);
    stage::logInfo("button Tag :" + tag);
    return;
  }
}

// ---- HomeScreenScript ----

void HomeScreenScript::describe(stage::Describe<HomeScreenScript>& d) {
  d.field("exitPanel", &HomeScreenScript::exitPanel)
      .field("exited", &HomeScreenScript::exited)
      .op("ExitYes", &HomeScreenScript::ExitYes)
      .op("ExitNo", &HomeScreenScript::ExitNo);
}

void HomeScreenScript::start() {
  exitapp = false;
  backpressed = false;
}

void HomeScreenScript::update() {
  if (stage::input().getKey(stage::KeyCode::Escape)) {
    if (ButtonIconScript::interstitialAdsShowing)
      backpressed = true;
    else
      exitapp = true;
  }
  if (!exitapp) return;
  exitapp = false;
  backpressed = false;
  openExitPanel(exited, exitPanel);
}

void HomeScreenScript::ExitYes() { stage::requestQuit(); }

void HomeScreenScript::ExitNo() {
  exited = false;
  setActive(exitPanel, false);
}

// ---- NewBehaviourScript ----

void NewBehaviourScript::describe(stage::Describe<NewBehaviourScript>& d) {
  d.field("XmlCanvas", &NewBehaviourScript::XmlCanvas)
      .field("exitPanel", &NewBehaviourScript::exitPanel)
      .field("playbtn", &NewBehaviourScript::playbtn)
      .field("backbtn", &NewBehaviourScript::backbtn)
      .field("bannerAds", &NewBehaviourScript::bannerAds)
      .field("exited", &NewBehaviourScript::exited)
      .op("ExitYes", &NewBehaviourScript::ExitYes)
      .op("ExitNo", &NewBehaviourScript::ExitNo)
      .op("OnPlayButtonClicked", &NewBehaviourScript::OnPlayButtonClicked)
      .op("OnBackButtonClicked", &NewBehaviourScript::OnBackButtonClicked)
      .state([](const NewBehaviourScript& n, nlohmann::json& j) {
        j["isplaybtnclicked"] = isplaybtnclicked;
        j["exited"] = n.exited;
      });
}

void NewBehaviourScript::start() {
  isplaybtnclicked = false;
  exitapp = false;
}

void NewBehaviourScript::closeInterstitial() {
  if (!XmlCanvas) return;
  if (auto* corner = XmlCanvas->getComponent<ButtonIconScript>()) corner->InterstialAdClickedOrClosed(false);
}

void NewBehaviourScript::update() {
  const bool back = stage::input().getKeyDown(stage::KeyCode::Escape);
  const bool home = stage::activeSceneIndex() <= 0;
  if (back && !isplaybtnclicked && home) {
    if (ButtonIconScript::interstitialAdsShowing)
      closeInterstitial();
    else
      exitapp = true;
  } else if (isplaybtnclicked && back && home) {
    stage::loadScene(0);  // back to the title state
  }
  if (!exitapp) return;
  exitapp = false;
  if (exited) return;
  openExitPanel(exited, exitPanel);
  closeInterstitial();
}

void NewBehaviourScript::ExitYes() { stage::requestQuit(); }

void NewBehaviourScript::ExitNo() {
  exited = false;
  setActive(exitPanel, false);
}

void NewBehaviourScript::OnPlayButtonClicked() {
  isplaybtnclicked = true;
  setActive(XmlCanvas, false);
  setActive(playbtn, false);
  setActive(backbtn, true);
  setActive(bannerAds, true);
  if (bannerAds)
    if (auto* banner = bannerAds->getComponent<BannerAdsScript>()) banner->DisplayBannerAds();
}

void NewBehaviourScript::OnBackButtonClicked() { stage::loadScene(0); }

// ---- NewBehaviourScript2 ----

void NewBehaviourScript2::describe(stage::Describe<NewBehaviourScript2>& d) {
  d.op("OnBackButtonClicked", &NewBehaviourScript2::OnBackButtonClicked);
}

void NewBehaviourScript2::update() {
  if (stage::input().getKeyDown(stage::KeyCode::Escape)) stage::loadScene(0);
}

void NewBehaviourScript2::OnBackButtonClicked() { stage::loadScene(0); }

// ---- InfoCreditScript ----

void InfoCreditScript::describe(stage::Describe<InfoCreditScript>& d) {
  d.field("infoPanel", &InfoCreditScript::infoPanel)
      .field("creditsPanel", &InfoCreditScript::creditsPanel)
      .op("CreditsButtonClicked", &InfoCreditScript::CreditsButtonClicked)
      .op("CreditsBackButtonClicked", &InfoCreditScript::CreditsBackButtonClicked)
      .op("InfoBackButtonClicked", &InfoCreditScript::InfoBackButtonClicked)
      .op("RateUsButtonClicked", &InfoCreditScript::RateUsButtonClicked);
}

void InfoCreditScript::CreditsButtonClicked() {
  setActive(infoPanel, false);
  setActive(creditsPanel, true);
}

void InfoCreditScript::CreditsBackButtonClicked() {
  setActive(infoPanel, true);
  setActive(creditsPanel, false);
}

void InfoCreditScript::InfoBackButtonClicked() { stage::loadScene(0); }

std::string InfoCreditScript::storePageAddress() {
  const stage::BuildConfig& c = stage::buildConfig();
  if (stage::device().platform == stage::RuntimePlatform::Android)
    return "https://" + c.getString("store.android.host") + "/store/apps/details?id=" + c.getString("app.id");
  return "https://" + c.getString("store.ios.host") + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" +
         c.getString("store.ios.appId") + "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

void InfoCreditScript::RateUsButtonClicked() { TorvaPlugin::Links::openLink(storePageAddress()); }

}  // namespace rhymes
