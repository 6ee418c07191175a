#include "plugin/ads/HouseAds.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "engine/core/assets.h"
#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/platform/url_opener.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "plugin/Links.h"
#include "plugin/PluginManager.h"
#include "promo/XmlDownloaderVellScript.h"

namespace TorvaPlugin::Ads {

namespace {
using Catalogue = rhymes::XmlDownloaderVellScript;
constexpr double kLongestCloseDelay = 5.0;
// The interstitial card's largest size on the 1920x1080 canvas.
constexpr float kCardWidth = 1600, kCardHeight = 900;

void setActive(const stage::Ref<stage::SceneObject>& o, bool on) {
  if (o && o->activeSelf() != on) o->setActive(on);
}

int parseCount(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && v > 0 ? v : 0;
}

Catalogue* catalogue() {
  Catalogue* c = Catalogue::instance;
  return c && !c->destroyed() ? c : nullptr;
}
}  // namespace

// ---- HouseAdsView ----

void HouseAdsView::describe(stage::Describe<HouseAdsView>& d) {
  d.field("closeButtonDelay", &HouseAdsView::closeButtonDelay)
      .op("CloseInterstitial", &HouseAdsView::CloseInterstitial)
      .op("InterstitialClicked", &HouseAdsView::InterstitialClicked)
      .op("BannerClicked", &HouseAdsView::BannerClicked)
      .state([](const HouseAdsView& v, nlohmann::json& j) {
        j["banner"] = v.bannerWanted_;
        j["interstitial"] = v.interstitialUp_;
        j["closeButton"] = v.closeButtonShowing();
        j["bannerAddress"] = v.bannerUrl_;
        j["interstitialAddress"] = v.interUrl_;
      });
}

void HouseAdsView::awake() {
  bind();
  catalogueId_ = Catalogue::finishedDownloadingXML.subscribe([this](bool ok) {
    if (!ok) return;
    if (bannerWanted_) pickBanner();
    if (!interstitialUp_) prepareInterstitial();
  });
}

void HouseAdsView::onDestroy() {
  Catalogue::finishedDownloadingXML.unsubscribe(catalogueId_);
  if (interstitialUp_) stage::input().giveBackKey(stage::KeyCode::Escape);
  if (interstitialUp_ || tapsHeld_) stage::input().worldTapsBlocked = false;
}

void HouseAdsView::bind() {
  stage::SceneObject& o = object();
  layout_ = o.child("HouseAds");
  if (!layout_) {
    stage::logWarning("House ads: no 'HouseAds' layout under '" + o.path() + "'; no house ads will show");
    return;
  }
  banner_ = layout_->child("Banner");
  interstitial_ = layout_->child("Interstitial");
  close_ = layout_->child("Interstitial/AdClose");
  stage::SceneObject* bannerPicture = layout_->child("Banner/AdPicture");
  stage::SceneObject* interPicture = layout_->child("Interstitial/Card/AdPicture");
  stage::SceneObject* card = layout_->child("Interstitial/Card");
  bannerImage_ = bannerPicture ? bannerPicture->getComponent<stage::Image>() : nullptr;
  interImage_ = interPicture ? interPicture->getComponent<stage::Image>() : nullptr;
  bannerRect_ = banner_ ? banner_->getComponent<stage::RectTransform>() : nullptr;
  card_ = card ? card->getComponent<stage::RectTransform>() : nullptr;
  if (!banner_ || !interstitial_ || !close_ || !bannerImage_ || !interImage_ || !card_) {
    stage::logWarning("House ads: the 'HouseAds' layout under '" + o.path() +
                      "' lacks Banner/AdPicture, Interstitial/Card/AdPicture or Interstitial/AdClose; no house ads will show");
    layout_ = nullptr;
    return;
  }
  defaultBanner_ = bannerImage_->sprite.asset;
  defaultInter_ = interImage_->sprite.asset;
  interSprite_ = defaultInter_;
  bannerUrl_ = interUrl_ = Catalogue::defaultStoreAddress();
  auto listen = [](stage::SceneObject* b, std::function<void()> f) {
    if (auto* button = b ? b->getComponent<stage::Button>() : nullptr) button->addListener(std::move(f));
  };
  listen(bannerPicture, [this] { BannerClicked(); });
  listen(interPicture, [this] { InterstitialClicked(); });
  listen(close_.get(), [this] { CloseInterstitial(); });
  setActive(banner_, false);
  setActive(interstitial_, false);
  setActive(layout_, false);
}

void HouseAdsView::start() {
  // The catalogue keeper wakes after the root: what the first frame could not pick, pick now.
  if (bannerWanted_ && !bannerPicked_) pickBanner();
  prepareInterstitial();
}

void HouseAdsView::refresh() {
  if (!layout_) return;
  setActive(banner_, bannerWanted_);
  setActive(interstitial_, interstitialUp_);
  setActive(close_, closeButtonShowing());
  // Off while nothing shows, so the scenes' canvases are the ones found.
  setActive(layout_, bannerWanted_ || interstitialUp_);
}

void HouseAdsView::showBanner(BannerPosition position) {
  if (!layout_) return;
  if (bannerRect_) {
    const float y = position == BannerPosition::Bottom ? 0.0f : 1.0f;
    bannerRect_->anchorMin.y = bannerRect_->anchorMax.y = bannerRect_->pivot.y = y;
    bannerRect_->anchoredPosition.y = position == BannerPosition::Bottom ? std::abs(bannerRect_->anchoredPosition.y)
                                                                         : -std::abs(bannerRect_->anchoredPosition.y);
  }
  bannerWanted_ = true;
  pickBanner();
  refresh();
}

void HouseAdsView::hideBanner() {
  bannerWanted_ = false;
  refresh();
}

void HouseAdsView::destroyBanner() {
  hideBanner();
  stopTask("HouseBanner");
  if (bannerImage_) bannerImage_->setSprite(defaultBanner_);
  bannerUrl_ = Catalogue::defaultStoreAddress();
  bannerPicked_ = false;
}

void HouseAdsView::pickBanner() {
  // Until the promotions have their document, the packaged default shows; the catalogue's
  // notice brings us back (its download is the promotions' to start, once per run).
  Catalogue* c = catalogue();
  if (!c || !c->maDocument || !object().activeInHierarchy()) return;
  const std::optional<int> k = nextEntry(*c, "banner", "NumberOfBannerApps", bannerPick_);
  if (!k) return;
  stage::xml::Node n = c->maDocument->firstByTag("banner" + std::to_string(*k + 1));
  bannerPick_ = *k;
  startTask(downloadBanner(c->resolveAddress(n.childText(0).value_or("")),
                           n.childText(Catalogue::onAndroid() ? 1 : 2).value_or("")),
            "HouseBanner");
}

stage::Task HouseAdsView::downloadBanner(std::string image, std::string address) {
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(image);
  co_await r->wait();
  std::string error = r->error();
  std::shared_ptr<stage::Texture> tex = error.empty() ? r->texture(error) : nullptr;
  if (!tex) {
    stage::logWarning("House ads: the banner picture " + image + " did not load (" + error + "); the last one stays");
    co_return;
  }
  bannerPicked_ = true;
  bannerImage_->setSprite(stage::Sprite::whole(tex, image));
  bannerUrl_ = address;
}

// The entry after `previous` in the catalogue's order (round the end), skipping this app's own
// and incomplete ones; the same one again only when it is the only one.
std::optional<int> HouseAdsView::nextEntry(const Catalogue& c, const std::string& prefix, const char* countTag,
                                           int previous) {
  const stage::xml::Document& doc = *c.maDocument;
  stage::xml::Node countNode = doc.firstByTag(countTag);
  const int count = countNode ? parseCount(countNode.childText(0).value_or("")) : 0;
  const std::size_t children = prefix == "banner" ? 5 : 7;
  for (int i = 1; i <= count; ++i) {
    const int k = (previous + i) % count;
    stage::xml::Node n = doc.firstByTag(prefix + std::to_string(k + 1));
    if (!n || n.childCount() < children || n.childText(4).value_or("") == c.theseAppUniqueName) continue;
    return k;
  }
  return std::nullopt;
}

bool HouseAdsView::interstitialReady() const { return layout_ && !interstitialUp_ && interSprite_; }

bool HouseAdsView::closeButtonShowing() const {
  return interstitialUp_ && stage::time().time - shownAt_ >= std::clamp(closeButtonDelay, 0.0, kLongestCloseDelay);
}

void HouseAdsView::prepareInterstitial() {
  Catalogue* c = catalogue();
  if (!c || !c->maDocument || !object().activeInHierarchy()) return;
  const std::optional<int> k = nextEntry(*c, "IntstialApp", "NumberOfBGApps", interPick_);
  if (!k) return;
  stage::xml::Node n = c->maDocument->firstByTag("IntstialApp" + std::to_string(*k + 1));
  const stage::Vec2 screen = stage::world().screenSize();
  const bool wide = screen.y <= 0 || screen.x / screen.y >= 1.5f;
  const std::string image = c->resolveAddress(n.childText(wide ? 5 : 6).value_or(""));
  const std::string address = n.childText(Catalogue::onAndroid() ? 1 : 2).value_or("");
  interPick_ = *k;
  if (image.empty() || address.empty()) return;
  startTask(downloadInterstitial(image, address), "HouseInterstitial");
}

stage::Task HouseAdsView::downloadInterstitial(std::string image, std::string address) {
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(image);
  co_await r->wait();
  std::string error = r->error();
  std::shared_ptr<stage::Texture> tex = error.empty() ? r->texture(error) : nullptr;
  if (!tex) {
    stage::logWarning("House ads: the interstitial picture " + image + " did not load (" + error +
                      "); the packaged one stays");
    co_return;
  }
  interSprite_ = stage::Sprite::whole(tex, image);
  interUrl_ = address;
}

void HouseAdsView::showInterstitial() {
  if (!interstitialReady()) return;
  interImage_->setSprite(interSprite_);
  if (interSprite_->w > 0 && interSprite_->h > 0) {
    const float aspect = static_cast<float>(interSprite_->w) / static_cast<float>(interSprite_->h);
    const float w = std::min(kCardWidth, kCardHeight * aspect);
    card_->sizeDelta = {w, w / aspect};
  }
  interstitialUp_ = true;
  shownAt_ = stage::time().time;
  // The app beneath hears neither Back nor taps while the ad is up.
  stage::input().takeKey(stage::KeyCode::Escape);
  stage::input().worldTapsBlocked = true;
  refresh();
}

void HouseAdsView::update() {
  // The touch that closed the ad stays the ad's: the world hears taps again once it is gone.
  if (!interstitialUp_ && tapsHeld_ && stage::input().touchCount() == 0) {
    tapsHeld_ = false;
    stage::input().worldTapsBlocked = false;
  }
  if (!interstitialUp_) return;
  if (stage::input().takenKeyDown(stage::KeyCode::Escape)) {
    CloseInterstitial();
    return;
  }
  setActive(close_, closeButtonShowing());
}

void HouseAdsView::CloseInterstitial() { closeInterstitial(false); }
void HouseAdsView::InterstitialClicked() { closeInterstitial(true); }

void HouseAdsView::closeInterstitial(bool followLink) {
  if (!interstitialUp_) return;
  const std::string address = interUrl_;
  interstitialUp_ = false;
  stage::input().giveBackKey(stage::KeyCode::Escape);
  tapsHeld_ = true;
  refresh();
  if (onClosed) onClosed();
  prepareInterstitial();
  if (followLink) leaveApp(address);
}

void HouseAdsView::BannerClicked() {
  if (bannerWanted_ && !interstitialUp_) leaveApp(bannerUrl_);
}

void HouseAdsView::leaveApp(const std::string& address) {
  if (address.empty()) return;
  // An ad always asks a grown-up first, whatever links.gateEveryExit says for other paths.
  Links::askGate([address](bool passed) {
    if (passed) Links::openGatedLink(address);
  });
}

// ---- HouseAdService ----

HouseAdService::~HouseAdService() {
  if (view_) view_->onClosed = nullptr;
}

void HouseAdService::initialize() {}

void HouseAdService::attach(stage::SceneObject& host) {
  view_ = host.addComponent<HouseAdsView>();
  if (view_) view_->onClosed = [this] { interstitialCompleted.raise(name(), "interstitial"); };
}

void HouseAdService::showBanner(BannerPosition position) {
  if (view_) view_->showBanner(position);
}
void HouseAdService::hideBanner() {
  if (view_) view_->hideBanner();
}
void HouseAdService::destroyBanner() {
  if (view_) view_->destroyBanner();
}
bool HouseAdService::isInterstitialReady() const { return view_ && view_->interstitialReady(); }
void HouseAdService::showInterstitial() {
  if (view_) view_->showInterstitial();
}
void HouseAdService::showRewarded() {}

}  // namespace TorvaPlugin::Ads
