#include "promo/XmlDownloaderVellScript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <numeric>

#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "plugin/Links.h"

namespace rhymes {

namespace {

bool hasScheme(const std::string& a) {
  const auto colon = a.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(a.begin(), a.begin() + static_cast<long>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

std::string folderOf(const std::string& address) {
  const auto slash = address.rfind('/');
  return slash == std::string::npos ? std::string() : address.substr(0, slash + 1);
}

std::optional<int> parseInt(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
  return v;
}

// A finished request's body as a picture; null with `error` set when it failed or does not decode.
std::shared_ptr<stage::Texture> picture(const stage::WebRequest& r, std::string& error) {
  error = r.error();
  return error.empty() ? r.texture(error) : nullptr;
}

}  // namespace

void XmlDownloaderVellScript::describe(stage::Describe<XmlDownloaderVellScript>& d) {
  d.field("Analytics_appname", &XmlDownloaderVellScript::Analytics_appname)
      .field("urlOf_XML", &XmlDownloaderVellScript::urlOf_XML)
      .field("theseAppUniqueName", &XmlDownloaderVellScript::theseAppUniqueName)
      .field("packagedCatalogue", &XmlDownloaderVellScript::packagedCatalogue)
      .op("LoadInterstialAd", &XmlDownloaderVellScript::LoadInterstialAd)
      .op("AdClickedOrCloseBtnClicked", &XmlDownloaderVellScript::AdClickedOrCloseBtnClicked)
      .op("NavigateToInterstitialUrl", &XmlDownloaderVellScript::NavigateToInterstitialUrl)
      .state([](const XmlDownloaderVellScript& x, nlohmann::json& j) {
        j["source"] = x.source_;
        j["apps"] = x.totalNumbOfAppsAvaialbeInXML;
        j["banners"] = x.totalNumbOfBannerAppsAvaialbeInXML;
        j["interstitials"] = x.totalNumbOfBgAppsAvailableInXML;
        j["currentInterstialAdNumb"] = x.currentInterstialAdNumb;
        j["interstialImgDownloaded"] = x.interstialImgDownloaded_;
        j["interstialClickableURL"] = x.interstialClickableURL;
      });
}

void XmlDownloaderVellScript::awake() {
  if (instance && instance != this) {
    stage::destroy(gameObject());
    return;
  }
  instance = this;
  stage::dontDestroyOnLoad(gameObject());
  if (theseAppUniqueName.empty()) stage::logError("Please enter unique name of the app");
}

void XmlDownloaderVellScript::onDestroy() {
  if (instance == this) instance = nullptr;
}

bool XmlDownloaderVellScript::onAndroid() { return stage::device().platform == stage::RuntimePlatform::Android; }

bool XmlDownloaderVellScript::openStoreAddress(const std::string& address) {
  if (address.empty()) {
    stage::logWarning("No store address to open");
    return false;
  }
  // Reached only through the promotions' own sum question (or not at all on Android).
  return TorvaPlugin::Links::openGatedLink(address);
}

std::string XmlDownloaderVellScript::defaultStoreAddress() {
  return stage::buildConfig().getString(onAndroid() ? "promo.defaultStore.android" : "promo.defaultStore.ios");
}

std::string XmlDownloaderVellScript::catalogueAddress() const {
  const std::string path = urlOf_XML.empty() ? stage::buildConfig().getString("promo.catalogue") : urlOf_XML;
  if (path.empty() || hasScheme(path)) return path;
  std::string server = stage::buildConfig().getString("net.contentServer");
  if (server.empty()) return {};
  if (server.back() != '/') server += '/';
  return server + path;
}

std::string XmlDownloaderVellScript::resolveAddress(const std::string& address) const {
  if (address.empty() || hasScheme(address)) return address;
  return baseAddress_ + address;
}

int XmlDownloaderVellScript::readCount(const char* tag) const {
  stage::xml::Node n = maDocument->firstByTag(tag);
  const std::optional<std::string> text = n ? n.childText(0) : std::nullopt;
  if (!text) {
    stage::logWarning(std::string("Promotion catalogue: no ") + tag + "; no such entries");
    return 0;
  }
  const std::optional<int> v = parseInt(*text);
  if (!v || *v < 0) {
    stage::logWarning(std::string("Promotion catalogue: ") + tag + " \"" + *text + "\" is not a count; no such entries");
    return 0;
  }
  return *v;
}

stage::xml::Node XmlDownloaderVellScript::entry(const std::string& prefix, int k, std::size_t children) const {
  const std::string tag = prefix + std::to_string(k + 1);
  stage::xml::Node n = maDocument ? maDocument->firstByTag(tag) : stage::xml::Node();
  if (!n) {
    stage::logWarning("Promotion catalogue: no entry " + tag + "; skipped");
    return {};
  }
  if (n.childCount() < children) {
    stage::logWarning("Promotion catalogue: entry " + tag + " has " + std::to_string(n.childCount()) + " of " +
                      std::to_string(children) + " values; skipped");
    return {};
  }
  return n;
}

// Tries the entries in a random order (each eligible entry is equally likely to come first) and
// gives up after one pass, so a catalogue with nothing eligible never stalls the app.
std::optional<int> XmlDownloaderVellScript::pickEntry(const std::string& prefix, int count, std::size_t children,
                                                      bool skipPrevious) {
  std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(order.begin(), order.end(), 0);
  for (std::size_t i = order.size(); i > 1; --i)
    std::swap(order[i - 1], order[static_cast<std::size_t>(stage::random().range(0, static_cast<int>(i)))]);
  for (int k : order) {
    stage::xml::Node n = entry(prefix, k, children);
    if (!n) continue;
    const std::string name = n.childText(4).value_or("");
    if (!skipPrevious) stage::logInfo("Unique Name " + name);
    if (name == theseAppUniqueName) continue;
    if (skipPrevious && k == currentInterstialAdNumb) continue;
    return k;
  }
  stage::logWarning("Promotion catalogue: no " + prefix + " entry to show; the defaults stay");
  return std::nullopt;
}

stage::Task XmlDownloaderVellScript::DownloadXMLFromServer() {
  stage::logInfo("Downloading xml from server " + object().name());
  XmlDownloaderVellScript* self = instance ? instance : this;
  const std::string address = self->catalogueAddress();
  std::shared_ptr<stage::xml::Document> doc;
  std::string base, source, error;
  if (address.empty()) {
    error = "no content server is set";
  } else {
    std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(address);
    co_await r->wait();
    if (!r->succeeded()) {
      error = r->error();
    } else {
      std::string why;
      doc = stage::xml::Document::parse(r->data(), why);
      if (!doc) error = "the document does not parse: " + why;
      base = folderOf(address);
      source = "server";
    }
  }
  if (!doc && address.empty())
    stage::logInfo("No content server is set; promotions from the packaged copy");
  else if (!doc)
    stage::logWarning("Error while download XML " + error + " and url is " + address);
  if (!doc) {
    if (!packagedCatalogue.empty()) {
      const std::filesystem::path file = stage::Assets::resolve(packagedCatalogue);
      std::ifstream in(file, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::string why = in ? "" : "cannot read " + file.string();
      if (why.empty()) doc = stage::xml::Document::parse(bytes, why);
      if (doc) {
        stage::logInfo("Promotions from the packaged catalogue " + packagedCatalogue);
        base = "file://" + std::filesystem::absolute(file).parent_path().string() + "/";
        source = "packaged";
      } else {
        stage::logWarning("The packaged catalogue " + packagedCatalogue + " is unusable: " + why);
      }
    }
  }
  if (!doc) {
    maDocument = nullptr;
    source_.clear();
    finishedDownloadingXML.raise(false);
    co_return;
  }
  stage::logInfo("XmL downloaded");
  maDocument = doc;
  baseAddress_ = base;
  source_ = source;
  stage::xml::Node own = theseAppUniqueName.empty() ? stage::xml::Node() : maDocument->firstByTag(theseAppUniqueName);
  if (own) {
    isBgImgPresent = true;
    startTask(DownloadBgImg(resolveAddress(own.childText(0).value_or(""))), "DownloadBgImg");
  } else {
    isBgImgPresent = false;
    auto tex = std::make_shared<stage::Texture>(1, 1, "promo-placeholder");
    bgImgSprite = std::make_shared<stage::Sprite>();
    bgImgSprite->texture = tex;
    bgImgSprite->pivot = {0, 0};
  }
  totalNumbOfAppsAvaialbeInXML = readCount("NumberOfApps");
  totalNumbOfBgAppsAvailableInXML = readCount("NumberOfBGApps");
  totalNumbOfBannerAppsAvaialbeInXML = readCount("NumberOfBannerApps");
  finishedDownloadingXML.raise(true);
  LoadInterstialAd();
}

stage::Task XmlDownloaderVellScript::DownloadBgImg(std::string address) {
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(address);
  co_await r->wait();
  std::string error;
  const std::shared_ptr<stage::Texture> tex = picture(*r, error);
  if (!tex) {
    stage::logWarning("Error while download Bg Image ....... " + error + " and BgImg Url is " + address);
    finishedDownloadingImg.raise(false);
    co_return;
  }
  stage::logInfo("bg img downloaded");
  bgImgSprite = stage::Sprite::whole(tex, address);
  finishedDownloadingImg.raise(true);
}

void XmlDownloaderVellScript::LoadInterstialAd() {
  checkslowconnection.raise();
  stage::logInfo("Load Interstitial");
  if (!maDocument) {
    stage::logInfo("madocument null");
    return;
  }
  if (totalNumbOfBgAppsAvailableInXML <= 0) {
    stage::logInfo("bg available less than 1");
    return;
  }
  stage::logInfo(std::string("isLoadingInterstialAd=") + (isLoadingInterstialAd ? "True" : "False"));
  if (isLoadingInterstialAd) return;
  stage::logInfo("Downloading Interstitial");
  interstialImg_.reset();
  interstialImg2_.reset();
  isLoadingInterstialAd = true;
  interstialClickableURL.clear();
  startTask(DownloadInterstialAd(), "DownloadInterstialAd");
}

std::optional<XmlDownloaderVellScript::Entry> XmlDownloaderVellScript::readEntry(EntryKind kind) {
  struct Kind {
    const char* prefix;
    int XmlDownloaderVellScript::*count;
    std::size_t children;
    bool skipPrevious;
  };
  static constexpr Kind kKinds[] = {
      {"app", &XmlDownloaderVellScript::totalNumbOfAppsAvaialbeInXML, 5, false},
      {"banner", &XmlDownloaderVellScript::totalNumbOfBannerAppsAvaialbeInXML, 5, false},
      {"IntstialApp", &XmlDownloaderVellScript::totalNumbOfBgAppsAvailableInXML, 7, true},
  };
  const Kind& K = kKinds[static_cast<int>(kind)];
  const std::optional<int> k = pickEntry(K.prefix, this->*K.count, K.children, K.skipPrevious);
  if (!k) return std::nullopt;
  const stage::xml::Node n = entry(K.prefix, *k, K.children);
  std::size_t picture = 0;
  if (kind == EntryKind::Interstitial) {
    // The tablet picture (child 6) on iPads and off iOS, the phone picture (child 5) on iPhones.
    const stage::DeviceInfo& dev = stage::device();
    const bool ios = dev.platform == stage::RuntimePlatform::IPhonePlayer;
    interstitial_ipad = ios && dev.deviceModel.find("iPad") != std::string::npos;
    picture = ios && !interstitial_ipad ? 5 : 6;
  }
  return Entry{*k, resolveAddress(n.childText(picture).value_or("")), n.childText(onAndroid() ? 1 : 2).value_or(""),
               n.childText(3).value_or("")};
}

stage::Task XmlDownloaderVellScript::DownloadInterstialAd() {
  const int previous = currentInterstialAdNumb;
  const std::optional<Entry> e = readEntry(EntryKind::Interstitial);
  if (!e) {
    interstialImgDownloaded_ = false;
    finishedLoading.raise(false);
    co_return;
  }
  stage::logInfo("Unique Name interStial " + std::to_string(e->k) + " and current Inter Numbe " + std::to_string(previous));
  currentInterstialAdNumb = e->k;
  interstialClickableURL = e->store;
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(e->image);
  co_await r->wait();
  std::string error;
  const std::shared_ptr<stage::Texture> tex = picture(*r, error);
  bool status = false;
  if (!tex) {
    stage::logWarning("Error while downloading icon Img" + error + " and iconImg Url " + e->image);
  } else {
    interstialImg_ = stage::Sprite::whole(tex, e->image);
    interstialImg2_ = stage::Sprite::whole(tex, e->image);
    status = true;
  }
  interstialImgDownloaded_ = status;
  finishedLoading.raise(status);
}

stage::Task XmlDownloaderVellScript::DownloadImgOfApp(IconCallback callback) {
  XmlDownloaderVellScript* self = this;
  if (!self->maDocument) {
    self->startTask(self->DownloadXMLFromServer(), "DownloadXMLFromServer");
    co_return;
  }
  const std::optional<Entry> e = self->readEntry(EntryKind::Icon);
  if (!e) {
    callback(nullptr, "", std::nullopt, nullptr);
    co_return;
  }
  std::vector<std::string> colour;
  bool colourOk = false;
  if (self->isBgImgPresent) {
    stage::xml::Node own = self->maDocument->firstByTag(self->theseAppUniqueName);
    const std::string rgb = own ? own.childText(1).value_or("") : "";
    std::size_t from = 0;
    while (from <= rgb.size()) {
      const auto comma = rgb.find(',', from);
      const std::string part = rgb.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      colour.push_back(stage::xml::detail::trim(part));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    colourOk = colour.size() >= 3 && std::all_of(colour.begin(), colour.begin() + 3, [](const std::string& c) {
                 auto v = parseInt(c);
                 return v && *v >= 0 && *v <= 255;
               });
    if (!colourOk) stage::logWarning("Promotion catalogue: the text colour \"" + rgb + "\" is not red, green, blue; no text");
  }
  // The caller may go away while the picture downloads; the task goes with it.
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(e->image);
  co_await r->wait();
  std::string error;
  const std::shared_ptr<stage::Texture> tex = picture(*r, error);
  if (!tex) {
    stage::logWarning("Error while downloading icon Img" + error + " and iconImg Url " + e->image);
    callback(nullptr, "", std::nullopt, nullptr);
    co_return;
  }
  stage::logInfo("Icon Downloaded");
  SpritePtr sprite = stage::Sprite::whole(tex, e->image);
  if (!instance) co_return;
  TextList list;
  if (instance->isBgImgPresent && colourOk) {
    instance->textAndRGB_container.clear();
    instance->textAndRGB_container.push_back(e->text);
    instance->textAndRGB_container.insert(instance->textAndRGB_container.end(), colour.begin(), colour.begin() + 3);
    list = instance->textAndRGB_container;
  }
  callback(sprite, e->store, list, instance->bgImgSprite);
}

stage::Task XmlDownloaderVellScript::DownloadBanner(BannerCallback callback) {
  XmlDownloaderVellScript* self = this;
  if (!self->maDocument) {
    self->startTask(self->DownloadXMLFromServer(), "DownloadXMLFromServer");
    co_return;
  }
  const std::optional<Entry> e = self->readEntry(EntryKind::Banner);
  if (!e) {
    callback(nullptr, "", "");
    co_return;
  }
  std::shared_ptr<stage::WebRequest> r = stage::WebRequest::get(e->image);
  co_await r->wait();
  std::string error;
  const std::shared_ptr<stage::Texture> tex = picture(*r, error);
  if (!tex) {
    stage::logWarning("Error while downloading banner Img" + error + " and banner Url " + e->image);
    callback(nullptr, "", "");
    co_return;
  }
  stage::logInfo("banner Downloaded");
  callback(stage::Sprite::whole(tex, e->image), e->store, e->text);
}

void XmlDownloaderVellScript::AdClickedOrCloseBtnClicked(bool _adClicked) {
  if (_adClicked) NavigateToInterstitialUrl();
  isLoadingInterstialAd = false;
  interstialImgDownloaded_ = false;
}

void XmlDownloaderVellScript::NavigateToInterstitialUrl() {
  if (onAndroid()) return;
  openStoreAddress(interstialClickableURL + "&ct=BigBanner-" + Analytics_appname + "&mt=8");
}

}  // namespace rhymes
