#include "plugin/moreapps/MoreAppsThumb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "plugin/PluginManager.h"
#include "plugin/Storage.h"
#include "plugin/moreapps/MoreAppsContent.h"
#include "plugin/moreapps/MoreAppsWebView.h"
#include "plugin/ui/UIManager.h"

namespace TorvaPlugin::MoreApps {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxCatalogueBytes = 4u << 20;  // a larger cached file is not read
constexpr std::size_t kMaxVersionBytes = 100;

std::optional<int> parseInt(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

std::optional<float> parseFloat(const std::string& s) {
  float v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The children of the root element named `tag` when the root is named `root` ("LOAD/Img").
std::vector<stage::xml::Node> select(const stage::xml::Document& doc, const char* root, const char* tag) {
  std::vector<stage::xml::Node> out;
  stage::xml::Node r = doc.root();
  if (!r || r.name() != root) return out;
  for (std::size_t k = 0, n = r.childCount(); k < n; ++k) {
    stage::xml::Node c = r.child(k);
    if (c.isElement() && c.name() == tag) out.push_back(c);
  }
  return out;
}

std::shared_ptr<stage::xml::Document> parseCatalogue(const std::vector<std::uint8_t>& bytes, std::string& why) {
  std::string error;
  auto doc = stage::xml::Document::parse(bytes, error);
  if (!doc) why = "not XML (" + error + ")";
  else if (doc->root().name() != "LOAD") why = "its root is <" + doc->root().name() + ">, not <LOAD>";
  return doc && why.empty() ? doc : nullptr;
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& file, std::string& why) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    why = "not a regular file";
    return std::nullopt;
  }
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxCatalogueBytes) {
    why = ec ? ec.message() : "larger than " + std::to_string(kMaxCatalogueBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    why = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// A version text fit to keep in the settings store: short printable ASCII (a line end allowed).
bool plausibleVersion(const std::string& text) {
  if (text.empty() || text.size() > kMaxVersionBytes) return false;
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7f) return false;
  return true;
}

stage::Vec2 cornerOf(const std::string& align) {
  if (align == "bottomright") return {1, 0};
  if (align == "topright") return {1, 1};
  if (align == "topleft") return {0, 1};
  return {0, 0};
}

std::string removeAll(std::string s, const std::string& what) {
  if (what.empty()) return s;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
  return s;
}

PluginManager* root() { return PluginManager::IsReady() ? PluginManager::Instance.get() : nullptr; }

}  // namespace

MoreAppsThumb::MoreAppsThumb() {
  localMoreAppsPath = (stage::Paths::persistentDataPath() / "MoreApps").string();
  std::error_code ec;
  fs::create_directories(localMoreAppsPath, ec);
  if (ec) stage::logError("More apps: cannot create " + localMoreAppsPath + ": " + ec.message());
  if (PluginManager* r = root()) dataTask_ = r->startTask(DownloadData(), "DownloadData");
}

MoreAppsThumb::~MoreAppsThumb() = default;

// ---- the catalogue ----

stage::Task MoreAppsThumb::DownloadData() {
  base_ = ContentBase();
  co_await IsVersionIncreased();
  // A new version replaces the cache only once its catalogue has arrived whole and reads well
  // (DownloadXmlData), so a failed refresh keeps the last good catalogue and tries again next run.
  co_await DownloadXmlData();
  readyToDisplay = true;
}

stage::Task MoreAppsThumb::IsVersionIncreased() {
  auto request = stage::WebRequest::get(base_ + kServerVersionPath);
  co_await request->wait();
  if (!request->succeeded()) {
    stage::logWarning("Error (more-apps version: " + request->error() + ")");
    co_return;
  }
  const std::string text = request->text();
  if (!plausibleVersion(text)) {
    stage::logWarning("Error (more-apps version: not a short line of text; the cache stays)");
    co_return;
  }
  const std::string stored = stage::settings().getString("version", "0.0");
  stage::logInfo("versionInfo = " + text + " currentVersion = " + stored);
  if (text == stored) co_return;
  stage::logInfo("version not matched - download xml");
  serverVersion_ = text;
  versionIncreased = true;
}

stage::Task MoreAppsThumb::DownloadXmlData() {
  const std::string folder = localMoreAppsPath + kCatalogueFolder;
  const fs::path file = fs::path(folder) / kCatalogueFile;
  std::shared_ptr<stage::xml::Document> cached;
  if (IsFilePresent(kCatalogueFile, folder)) {
    std::string why;
    if (auto bytes = readFile(file, why)) cached = parseCatalogue(*bytes, why);
    std::string entriesWhy;
    if (cached && !readEntries(*cached, entriesWhy)) {
      why = entriesWhy;
      cached.reset();
    }
    if (!cached) stage::logWarning("More apps: the cached catalogue is unusable (" + why + "); fetching it again");
  }
  auto keepCached = [&] {
    if (!cached) return;
    xmlDoc = cached;
    source_ = "cache";
    xmlReady = true;
  };
  if (cached && !versionIncreased) {
    keepCached();
    co_return;
  }

  auto request = stage::WebRequest::get(base_ + kServerCataloguePath);
  co_await request->wait();
  if (!request->succeeded()) {
    stage::logWarning("Error (more-apps catalogue: " + request->error() + ")" +
                      (cached ? "; the cached catalogue stays" : ""));
    keepCached();
    co_return;
  }
  std::string why;
  auto doc = parseCatalogue(request->data(), why);
  if (!doc || !readEntries(*doc, why)) {
    stage::logWarning("More apps: the catalogue from the server is unusable (" + why + ")" +
                      (cached ? "; the cached catalogue stays" : ""));
    keepCached();
    co_return;
  }
  std::error_code ec;
  if (versionIncreased) {
    // The cached catalogue and icons belong to the old version.
    for (const auto& entry : fs::directory_iterator(localMoreAppsPath, ec))
      if (entry.is_directory(ec)) fs::remove_all(entry.path(), ec);
  }
  fs::create_directories(folder, ec);
  std::string error;
  const bool written = Storage::writeAtomically(file, request->data().data(), request->data().size(), error);
  if (!written) stage::logError("More apps: cannot cache the catalogue in " + file.string() + ": " + error);
  if (versionIncreased && written) {
    stage::settings().setString("version", serverVersion_);
    stage::settings().save();
  }
  xmlDoc = doc;
  source_ = "server";
  xmlReady = true;
}

bool MoreAppsThumb::readEntries(const stage::xml::Document& doc, std::string& why) {
  std::vector<XmlContent> entries;
  long long total = 0;
  for (const stage::xml::Node& img : select(doc, "LOAD", "Img")) {
    XmlContent c;
    const auto priority = parseInt(img.attribute("priority").value_or(""));
    const auto scale = parseFloat(img.attribute("scale").value_or(""));
    if (!priority || *priority < 0 || *priority > kMaxPriority) {
      why = "Img " + std::to_string(entries.size() + 1) + ": priority \"" + img.attribute("priority").value_or("") +
            "\" is not a whole number from 0 to " + std::to_string(kMaxPriority);
      return false;
    }
    if (!scale) {
      why = "Img " + std::to_string(entries.size() + 1) + ": scale \"" + img.attribute("scale").value_or("") +
            "\" is not a number";
      return false;
    }
    c.priority = *priority;
    c.scale = *scale;
    c.align = img.attribute("Align").value_or("");
    c.buttonDownloadLink = img.attribute("Imagelink").value_or("");
    c.buttonClickLink = img.attribute("ImageClicklink").value_or("");
    total += c.priority;
    entries.push_back(std::move(c));
  }
  xmlContents = std::move(entries);
  totalDisplay = static_cast<int>(total);
  InitializePrioritiesArray();
  return true;
}

void MoreAppsThumb::InitializePrioritiesArray() {
  priorities.assign(static_cast<std::size_t>(totalDisplay), 0);
  std::size_t k = 0;
  for (const XmlContent& c : xmlContents)
    for (int j = 0; j < c.priority; ++j) priorities[k++] = c.priority;
  const int n = static_cast<int>(priorities.size());
  for (int i = 0; i < n; ++i) std::swap(priorities[i], priorities[stage::random().range(i, n)]);
}

const XmlContent* MoreAppsThumb::GetXmlContent() {
  int index = stage::settings().getInt("index", 0);
  if (index >= totalDisplay || index < 0) {
    index = 0;
    stage::settings().setInt("index", 0);
    stage::settings().save();
  }
  if (priorities.empty()) return nullptr;
  for (const XmlContent& c : xmlContents)
    if (c.priority == priorities[static_cast<std::size_t>(index)]) return &c;
  return nullptr;
}

bool MoreAppsThumb::IsFilePresent(const std::string& fileToSearch, const std::string& directory) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    fs::create_directories(directory, ec);
    return false;
  }
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().string();
    const auto slash = name.rfind('/');
    if ((slash == std::string::npos ? name : name.substr(slash + 1)) == fileToSearch && entry.is_regular_file(ec))
      return true;
  }
  return false;
}

// ---- the thumbnail ----

void MoreAppsThumb::useCanvas(stage::Canvas* tempCanvas) {
  // Canvases here always draw over the whole screen, on top of the world.
  stage::Canvas* chosen = tempCanvas ? tempCanvas : canvas ? canvas.get() : PluginManager::FetchCanvas();
  canvas = chosen;
}

void MoreAppsThumb::DisplayMoreAppsThumb(stage::Canvas* tempCanvas, int sceneBuildIndex) {
  pageShown_ = false;  // a display asked for now shows, even if a close went unreported
  useCanvas(tempCanvas);
  buildIndex = sceneBuildIndex;
  if (PluginManager* r = root()) r->startTask(DownloadAndDisplayThumb(), "DownloadAndDisplayThumb");
}

stage::Task MoreAppsThumb::DownloadAndDisplayThumb() {
  while (!readyToDisplay) {
    stage::logDebug("readyToDisplay = False");
    co_await stage::nextFrame();
  }
  if (base_.rfind("http://", 0) != 0 && base_.rfind("https://", 0) != 0) {
    // The packaged copy: its pages cannot open (the web view loads only web addresses), so a
    // thumbnail would lead nowhere. The catalogue still serves the linked buttons.
    stage::logInfo("More apps: no thumbnail without the content server");
    co_return;
  }
  const XmlContent* entry = GetXmlContent();
  if (!entry) co_return;  // no entries, or none matches the schedule's slot
  co_await DownloadSprite(ResolveAddress(entry->buttonDownloadLink, base_));
  if (!canvas) co_return;
  if (stage::activeSceneIndex() > buildIndex + 1) co_return;  // the user has moved on
  if (!moreAppButton) {
    stage::SceneObject* o = stage::world().createObject("MoreApps", canvas->gameObject());
    o->addComponent<stage::RectTransform>();
    moreAppButtonImage = o->addComponent<stage::Image>();
    moreAppButtonComp = o->addComponent<stage::Button>();
    moreAppButton = o;
    // Once per run: every new button would otherwise add one more parental question.
    if (!closedSubscription_)
      if (PluginManager* r = root()) closedSubscription_ = r->webViewClosed.subscribe([this](bool s) { WebViewClosed(s); });
  }
  DisplayThumb();
}

stage::Task MoreAppsThumb::DownloadSprite(std::string address) {
  auto request = stage::WebRequest::get(address);
  co_await request->wait();
  std::string error;
  std::shared_ptr<stage::Texture> texture = request->texture(error);
  if (!texture) {
    stage::logWarning("error = " + error);
    co_return;  // the previous picture, if any, stays
  }
  buttonThumbSprite = stage::Sprite::whole(texture, address);
  buttonThumbSprite->pivot = {0, 0};
}

void MoreAppsThumb::DisplayThumb() {
  // The page is up again (a wrong answer went back to it): loading now would take it off the
  // screen; its next close brings the thumbnail back.
  if (pageShown_) return;
  const XmlContent* entry = GetXmlContent();
  if (!entry || !moreAppButton) return;
  Page::load(ResolveAddress(entry->buttonClickLink, base_), [this](const std::string& url) { return RedirectURL(url); },
                [](const std::string& address) { stage::logInfo("link = " + address); });
  moreAppButtonComp->removeAllListeners();
  moreAppButtonComp->addListener([this] { OpenWebView(); });
  moreAppButtonImage->setEnabled(true);
  if (buttonThumbSprite) {
    moreAppButtonImage->setSprite(buttonThumbSprite);
  } else {
    moreAppButtonImage->setEnabled(false);
    moreAppButtonComp->removeAllListeners();
  }
  auto* rt = moreAppButton->getComponent<stage::RectTransform>();
  const stage::Vec2 c = cornerOf(entry->align);
  rt->anchorMin = rt->anchorMax = rt->pivot = c;
  // 40 units in from the screen's edge: up from a bottom corner, down from a top one (so the
  // thumbnail never hangs off the screen).
  rt->anchoredPosition = {0, c.y > 0.5f ? -40.0f : 40.0f};
  // Sized from the screen's height, but never a larger share of its width than on a 16:9
  // screen (as the credits' linked buttons): on an upright phone it would fill a third of it.
  const float sizedBy = std::min(static_cast<float>(stage::device().screenHeight),
                                 static_cast<float>(stage::device().screenWidth) * 9.0f / 16.0f);
  const float perUnit = canvas ? canvas->scaleFactor() : 1.0f;
  const float edge = entry->scale * sizedBy / (perUnit > 0 ? perUnit : 1.0f);
  rt->sizeDelta = {edge, edge};
}

void MoreAppsThumb::OpenWebView() {
  if (!moreAppsButtonClickedHandler.empty()) moreAppsButtonClickedHandler.raise();
  ShowPage();
  stage::settings().setInt("index", stage::settings().getInt("index", 0) + 1);
  stage::settings().save();
}

std::optional<std::string> MoreAppsThumb::RedirectURL(const std::string& url) {
  if (url.find("back") != std::string::npos) {
    close();
    return std::nullopt;
  }
  for (const std::string& host : StoreHosts()) {
    if (url.find(host) == std::string::npos) continue;
    targetUrl = removeAll(url, ServerMarker());
    canShow = true;
    close();
    return std::nullopt;
  }
  return url;
}

void MoreAppsThumb::close() {
  Page::close();
  moreAppsClose = true;  // after targetUrl and canShow: the frame loop reads them once it sees this
}

void MoreAppsThumb::ShowPage() {
  pageShown_ = true;
  if (moreAppButtonImage) moreAppButtonImage->setEnabled(false);  // the picture goes while the page shows
  Page::display();
}

void MoreAppsThumb::WebViewClosed(bool status) {
  pageShown_ = false;
  if (!status || stage::device().internetReachability == stage::NetworkReachability::NotReachable) return;
  DisplayMoreAppsThumb(canvas.get(), 0);
  if (!canShow) return;
  if (PluginManager* r = root()) r->startTask(ShowParentalDialog(targetUrl), "ShowParentalDialog");
  canShow = false;
}

stage::Task MoreAppsThumb::ShowParentalDialog(std::string url) {
  co_await stage::seconds(0.05);
  PluginManager* r = root();
  if (!r || !r->ui()) co_return;
  const int num1 = stage::random().range(1, 5);
  const int num2 = stage::random().range(1, 9);
  r->ui()->showParentalDialog(num1, num2, [url](bool passed) {
    if (passed) OpenGated(url);
    else if (PluginManager* again = root(); again && again->moreAppsThumb()) again->moreAppsThumb()->ShowPage();
  });
}

// ---- the bottom strip ----

void MoreAppsThumb::DisplayMoreAppsThumbBottom(stage::Canvas* tempCanvas) {
  useCanvas(tempCanvas);
  if (PluginManager* r = root()) r->startTask(DownloadAndDisplayThumbBottom(), "DownloadAndDisplayThumbBottom");
}

stage::Task MoreAppsThumb::DownloadSpriteBottom() {
  xmlContentBottoms.clear();
  if (!xmlDoc) co_return;
  stage::xml::Node icon;
  for (const stage::xml::Node& n : select(*xmlDoc, "LOAD", "Icon")) {
    icon = n;
    break;
  }
  if (!icon) co_return;
  const std::string folder = localMoreAppsPath + kThumbsFolder;
  for (std::size_t k = 0, n = icon.childCount(); k < n; ++k) {
    stage::xml::Node b = icon.child(k);
    if (!b.isElement() || b.name() != "Bottom") continue;
    XmlContentBottom e;
    e.buttonDownloadLink = b.attribute("Imagelink").value_or("");
    e.buttonClickLink = b.attribute("ImageClicklink").value_or("") + kBottomSuffix;
    xmlContentBottoms.push_back(e);
    const std::string name = e.buttonDownloadLink.substr(e.buttonDownloadLink.rfind('/') + 1);
    // The name becomes a path in the cache: one that would leave the folder is refused.
    if (!Storage::isPlainName(name, "More apps icon")) continue;
    if (IsFilePresent(name, folder)) continue;
    auto request = stage::WebRequest::get(ResolveAddress(e.buttonDownloadLink, base_));
    co_await request->wait();
    if (!request->succeeded()) {
      stage::logWarning("error = " + request->error());
      co_return;  // later elements are not read
    }
    std::string error;
    if (!Storage::writeAtomically(fs::path(folder) / name, request->data().data(), request->data().size(), error))
      stage::logError("More apps: cannot cache the icon " + name + ": " + error);
  }
}

stage::Task MoreAppsThumb::DownloadAndDisplayThumbBottom() {
  while (!xmlReady) co_await stage::nextFrame();
  co_await DownloadSpriteBottom();
  if (xmlContentBottoms.empty() || stage::activeSceneIndex() != 0 || !canvas) co_return;

  const float W = static_cast<float>(stage::device().screenWidth);
  const float perUnit = canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1.0f;
  stage::SceneObject* strip = stage::world().createObject("Background", canvas->gameObject());
  auto* rt = strip->addComponent<stage::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0};
  rt->anchoredPosition = {0, 0};
  rt->sizeDelta = {W * 0.35f / perUnit, W * 0.25f / 3 / perUnit};
  auto* bg = strip->addComponent<stage::Image>();
  std::string panelError;
  if (auto panel = stage::Assets::load<stage::Sprite>("MoreApps/panel_moreApps.png", panelError)) bg->setSprite(panel);
  else stage::logWarning("More apps: no strip picture (" + panelError + ")");
  bg->color = {1, 1, 1, 0.5f};
  auto* row = strip->addComponent<stage::HorizontalLayoutGroup>();
  row->childAlignment = stage::TextAnchor::MiddleCenter;
  const int edge = static_cast<int>(W * 0.3f / 40 / perUnit);
  row->padding = {static_cast<int>(W * 0.3f / 3.2f / perUnit), edge, edge, edge};
  row->spacing = static_cast<float>(edge);
  strip->setActive(false);  // hidden while it is filled
  stage::Ref<stage::SceneObject> keep = strip;

  // Three different entries (as many as there are when fewer).
  const int count = static_cast<int>(xmlContentBottoms.size());
  std::vector<int> picks;
  while (static_cast<int>(picks.size()) < std::min(3, count)) {
    const int a = stage::random().range(0, count);
    if (std::find(picks.begin(), picks.end(), a) == picks.end()) picks.push_back(a);
  }
  const std::string folder = localMoreAppsPath + kThumbsFolder;
  const float side = rt->sizeDelta.y - 2.0f * static_cast<float>(edge);
  for (std::size_t i = 0; i < picks.size(); ++i) {
    if (!keep) co_return;
    const XmlContentBottom e = xmlContentBottoms[static_cast<std::size_t>(picks[i])];
    stage::SceneObject* o = stage::world().createObject("MoreAppsBottom_" + std::to_string(i), keep.get());
    auto* brt = o->addComponent<stage::RectTransform>();
    brt->sizeDelta = {side, side};
    auto* image = o->addComponent<stage::Image>();
    auto* button = o->addComponent<stage::Button>();
    const std::string link = e.buttonClickLink;
    button->addListener([link] { OpenOutside(link); });
    const std::string name = e.buttonDownloadLink.substr(e.buttonDownloadLink.rfind('/') + 1);
    if (!Storage::isPlainName(name, "More apps icon") || !IsFilePresent(name, folder)) continue;
    auto request = stage::WebRequest::get(stage::pathToFileUrl(fs::path(folder) / name));
    co_await request->wait();
    std::string error;
    auto texture = request->texture(error);
    if (!texture) {
      stage::logWarning("error = " + error);
      co_return;  // the strip stays hidden
    }
    auto sprite = stage::Sprite::whole(texture, name);
    sprite->pivot = {0, 0};
    if (image) image->setSprite(sprite);
  }
  if (keep) keep->setActive(true);
}

}  // namespace TorvaPlugin::MoreApps
