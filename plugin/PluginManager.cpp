#include "plugin/PluginManager.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <exception>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "engine/ui/canvas.h"
#include "plugin/AssetManager.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PlayerInfo.h"
#include "plugin/ads/AdManager.h"
#include "plugin/bridge/NativeBridge.h"
#include "plugin/ui/Feedback.h"
#include "plugin/moreapps/MoreAppsThumb.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/RateUs.h"
#include "plugin/ui/RateUsDialog.h"
#include "plugin/ui/UIManager.h"
#include "plugin/webview/WebViewManager.h"

namespace TorvaPlugin {

// ---- PluginResources ----

void PluginResources::describe(stage::Describe<PluginResources>& d) {
  d.field("Localization", &PluginResources::Localization)
      .field("RateUsDialog", &PluginResources::RateUsDialog)
      .field("ParentalGate", &PluginResources::ParentalGate)
      .field("Feedback", &PluginResources::Feedback)
      .field("RateUsStar", &PluginResources::RateUsStar);
}

void PluginResources::awake() {
  auto objectOf = [](stage::Component* c) { return c ? c->gameObject() : nullptr; };
  for (stage::SceneObject* t : {objectOf(RateUsDialog.get()), objectOf(ParentalGate.get()), objectOf(Feedback.get()),
                                objectOf(RateUsStar.get())})
    if (t) t->setActive(false);
}

stage::SceneObject* PluginResources::GetSceneObject(const std::string& sceneObjectName) const {
  if (sceneObjectName.empty()) return nullptr;
  return object().child(sceneObjectName);
}

// ---- PluginManager ----

void PluginManager::describe(stage::Describe<PluginManager>& d) {
  d.op("ShowAlert", &PluginManager::ShowAlert)
      .op("ShowParentalGate", &PluginManager::ShowParentalGate)
      .op("ShowConsent", &PluginManager::ShowConsent)
      .op("ShowConsentUpdate", &PluginManager::ShowConsentUpdate)
      .op("ComposeEmail", &PluginManager::ComposeEmail)
      .op("OpenWebPage", &PluginManager::OpenWebPage)

      .op("ShowRateUsDialog", &PluginManager::ShowRateUsDialog)
      .op("ShowRateUsWithFeedback", &PluginManager::ShowRateUsWithFeedback)
      .op("ShowFeedbackDialog", &PluginManager::ShowFeedbackDialog);
  d.state([](const PluginManager& m, nlohmann::json& j) {
    j["isInstance"] = PluginManager::Instance.get() == &m;
    j["localizationReady"] = m.localization_ && m.localization_->isReady();
  });
}

PluginManager::PluginManager() = default;
PluginManager::~PluginManager() = default;

void PluginManager::awake() {
  IsDebugBuild = stage::device().isDevelopmentBuild;
  if (IsReady() && Instance.get() != this) {
    // A reloaded first scene brings its own copy of the root: the live one stays untouched.
    stage::destroy(gameObject());
    return;
  }
  Instance = this;
  stage::dontDestroyOnLoad(gameObject());
  Resources = getComponent<PluginResources>();
  if (!Resources) stage::logWarning("PluginManager on '" + object().path() + "': no PluginResources beside it");

  // The services, in this order; each constructor may reach the root through Instance.
  localization_ = std::make_unique<Localization::CSV::LocalizationManager>();
  ui_ = std::make_unique<UI::UIManager>();
  adManager_ = std::make_unique<Ads::AdManager>(Ads::makeAdService());  // shows the banner at once
  webView_ = std::make_unique<WebView::WebViewManager>();
  moreAppsThumb_ = std::make_unique<MoreApps::MoreAppsThumb>();  // starts its catalogue download

  playerInfo = PlayerInfo::GetPlayerInfo();  // records this launch; nothing sends the player data
  // Feedback whose post failed in an earlier run.
  UI::Feedback::FeedbackOutbox::sendPending(*this);
}

void PluginManager::update() {
  // Answers of native dialogs, from whichever thread gave them.
  Bridge::deliverAnswers();
  const bool thumbClosed = moreAppsThumb_ && moreAppsThumb_->moreAppsClose.exchange(false);
  const bool rootClosed = moreAppsClose.exchange(false);
  if (!rootClosed && !thumbClosed) return;
  if (!webViewClosed.empty()) webViewClosed.raise(true);
}

std::shared_ptr<AssetManager> PluginManager::GetAssetManager(const std::string& uri) const {
  return std::make_shared<AssetManager>(uri);
}

stage::Canvas* PluginManager::FetchCanvas() {
  stage::Canvas* persistent = nullptr;
  for (stage::Canvas* c : stage::world().findObjectsOfType<stage::Canvas>()) {
    if (!c->gameObject()->survivesLoads()) return c;
    if (!persistent) persistent = c;
  }
  return persistent;
}

stage::Task PluginManager::runThenWaitFrame(std::function<void()> action) {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    stage::logException("PluginManager.RunAsResumable", e);
  }
  co_await stage::nextFrame();
}

void PluginManager::RunAsResumable(std::function<void()> action) {
  startTask(runThenWaitFrame(std::move(action)), "RunAsResumable");
}

namespace {
std::vector<std::string> splitBars(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t bar = s.find('|', from);
    parts.push_back(s.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return parts;
    from = bar + 1;
  }
}
std::string part(const std::vector<std::string>& parts, std::size_t i) { return i < parts.size() ? parts[i] : ""; }
void logAnswer(const char* what, const std::string& answer) {
  stage::logInfo(std::string(what) + " answered '" + answer + "'");
}
}  // namespace

void PluginManager::ShowAlert(std::string spec) {
  if (!ui_) return;  // a copy of the root that is going
  const auto parts = splitBars(spec);
  std::vector<std::string> buttons(parts.begin() + std::min<std::size_t>(2, parts.size()), parts.end());
  ui_->showDialog(part(parts, 0), part(parts, 1), buttons, [](const std::string& a) { logAnswer("Alert", a); });
}

void PluginManager::ShowParentalGate() {
  if (!ui_) return;  // a copy of the root that is going
  auto& r = stage::random();
  ui_->showParentalDialog(r.range(1, 5), r.range(1, 9), [](bool passed) {
    stage::logInfo(std::string("Parental gate ") + (passed ? "passed" : "not passed"));
  });
}

void PluginManager::ShowConsent(std::string spec) {
  if (!ui_) return;  // a copy of the root that is going
  const auto parts = splitBars(spec);
  ui_->showConsentDialog(part(parts, 0), part(parts, 1), [](const std::string& a) { logAnswer("Consent", a); });
}

void PluginManager::ShowConsentUpdate(std::string spec) {
  if (!ui_) return;  // a copy of the root that is going
  const auto parts = splitBars(spec);
  ui_->showConsentUpdateDialog(part(parts, 0), part(parts, 1),
                               [](const std::string& a) { logAnswer("Consent update", a); });
}

void PluginManager::ComposeEmail(std::string body) {
  if (!ui_) return;  // a copy of the root that is going
  ui_->SendEmail(body, stage::buildConfig().getString("app.displayName", ""),
                 stage::buildConfig().getString("feedback.supportMail", ""));
}

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// The host of an address ("" when it has none), lower-case.
std::string hostOf(const std::string& address) {
  const std::size_t start = address.find("://");
  if (start == std::string::npos) return "";
  const std::size_t from = start + 3;
  std::size_t end = address.find_first_of("/?#", from);
  std::string host = address.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) host.erase(colon);
  return lower(host);
}
}  // namespace

void PluginManager::OpenWebPage(std::string address) {
  if (!webView_) return;  // a copy of the root that is going
  const auto& config = stage::buildConfig();
  std::vector<std::string> storeHosts;
  for (const char* key : {"store.android.host", "store.ios.host"})
    if (std::string h = lower(config.getString(key, "")); !h.empty()) storeHosts.push_back(h);
  WebView::WebViewManager* view = webView_.get();
  // Store pages and links that leave the web (market:, itms-apps:, ...) close the view.
  auto redirect = [view, storeHosts](const std::string& to) -> std::optional<std::string> {
    const std::string scheme = lower(to.substr(0, to.find(':')));
    const std::string host = hostOf(to);
    const bool web = scheme == "http" || scheme == "https";
    if (web && std::find(storeHosts.begin(), storeHosts.end(), host) == storeHosts.end()) return to;
    stage::logInfo("Web page: " + to + " closes the web view");
    view->closeWebView();
    return std::nullopt;
  };
  webView_->loadWebView(address, redirect, [](const std::string&) {});
  webView_->displayWebView();
}

void PluginManager::ShowRateUsDialog() {
  if (!ui_) return;  // a copy of the root that is going
  ui_->ShowRateUsDialog([](bool rate) { stage::logInfo(std::string("Rate-us dialog answered ") + (rate ? "rate now" : "later")); },
                        false);
}

void PluginManager::ShowRateUsWithFeedback() {
  if (!ui_) return;  // a copy of the root that is going
  ui_->ShowRateUsWithFeedback(
      [](bool rated) { stage::logInfo(std::string("Star rating answered ") + (rated ? "true" : "false")); });
}

void PluginManager::ShowFeedbackDialog() {
  if (!ui_) return;  // a copy of the root that is going
  ui_->ShowFeedbackDialog();
}

void PluginManager::Log(const std::string&) {}

}  // namespace TorvaPlugin
