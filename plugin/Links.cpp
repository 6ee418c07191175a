#include "plugin/Links.h"

#include <utility>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/url_opener.h"
#include "plugin/PluginManager.h"
#include "plugin/ui/UIManager.h"

namespace TorvaPlugin::Links {
namespace {
GateAsker& installedAsker() {
  static GateAsker asker;
  return asker;
}
}  // namespace

bool gateEveryExit() { return stage::buildConfig().getBool("links.gateEveryExit", true); }

void setGateAsker(GateAsker asker) { installedAsker() = std::move(asker); }

void askGate(std::function<void(bool)> handler) {
  if (const GateAsker& asker = installedAsker()) return asker(std::move(handler));
  if (!PluginManager::IsReady() || !PluginManager::Instance->ui()) {
    stage::logWarning("Parental gate: no plug-in root to ask with; the address stays in the app");
    handler(false);
    return;
  }
  auto& r = stage::random();
  PluginManager::Instance->ui()->showParentalDialog(r.range(1, 5), r.range(1, 9), std::move(handler));
}

void leaveApp(std::function<void()> leave) {
  if (!gateEveryExit()) {
    leave();
    return;
  }
  askGate([leave = std::move(leave)](bool passed) {
    if (!passed) {
      stage::logInfo("Parental gate not passed; staying in the app");
      return;
    }
    leave();
  });
}

void openLink(const std::string& url, std::function<void(bool)> done) {
  if (auto reason = stage::urlRefusalReason(url)) {
    stage::openURL(url);  // logs the refusal
    if (done) done(false);
    return;
  }
  if (!gateEveryExit()) {
    const bool opened = stage::openURL(url);
    if (done) done(opened);
    return;
  }
  askGate([url, done = std::move(done)](bool passed) {
    if (!passed) stage::logInfo("Parental gate not passed; the address stays in the app: " + url);
    const bool opened = passed && stage::openURL(url);
    if (done) done(opened);
  });
}

bool openGatedLink(const std::string& url) { return stage::openURL(url); }

}  // namespace TorvaPlugin::Links
