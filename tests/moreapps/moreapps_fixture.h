#pragma once
// The more-apps content served by the real content server from a temporary folder, a plug-in
// root with its gate template and a canvas, and a persistent folder of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/render/texture.h"
#include "engine/video/video_decoder.h"
#include "plugin/Links.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/bridge/NativeBridge.h"
#include "plugin/moreapps/MoreAppsThumb.h"
#include "plugin/register.h"
#include "server/content_server.h"

namespace moreapps_test {

namespace fs = std::filesystem;

inline const char* kRootScene = R"({"objects": [
  {"name": "TorvaPlugin", "components": [
     {"type": "TorvaPlugin.PluginManager"},
     {"type": "TorvaPlugin.PluginResources", "ParentalGate": "TorvaPlugin/Gate"}],
   "children": [
     {"name": "Gate", "components": [{"type": "TorvaPlugin.UI.Parentalgate.ParentalGate"}]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}]}
]})";

// An Img element of the thumbnail catalogue.
inline std::string img(int priority, const std::string& picture, const std::string& align = "bottomright",
                       const std::string& scale = "0.2") {
  return "<Img priority=\"" + std::to_string(priority) + "\" scale=\"" + scale + "\" Align=\"" + align +
         "\" Imagelink=\"moreapps/" + picture + "\" ImageClicklink=\"moreapps/index.html#" + picture + "\"/>\n";
}
inline std::string load(const std::string& body) { return "<?xml version=\"1.0\"?>\n<LOAD>\n" + body + "</LOAD>\n"; }

// Runs frames until done() holds; false once a generous minute of real time has passed.
inline bool waitFor(stage::HeadlessWorld& world, const std::function<bool()>& done) {
  return world.runUntilWithin(done, 60);
}
// Runs frames until no request is open.
inline bool settle(stage::HeadlessWorld& world) {
  return waitFor(world, [] { return stage::WebRequest::activeCount() == 0; });
}

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether a library whose file name starts with prefix is mapped into this process.
inline bool mapped(const std::string& prefix) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Decodes the rest of the video, each frame later than the one before; the frames decoded.
inline int decodeToEnd(stage::VideoDecoder& d) {
  int frames = 0;
  double pts = 0, last = -1;
  while (d.decodeNext(pts)) {
    EXPECT_GT(pts, last);
    last = pts;
    ++frames;
  }
  return frames;
}

// A canvas with the video panel: a name and a screen with its player.
inline constexpr const char* kVideoPanelScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "VideoPanel", "components": [{"type": "RectTransform"}, {"type": "TorvaPlugin.MoreApps.MoreAppsVideo"}],
     "children": [
       {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
       {"name": "Screen", "components": [{"type": "RectTransform"}, {"type": "RawImage"}, {"type": "VideoPlayer"}]}]}]}
]})";

struct MoreApps : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetSettings();
    PlayerInfo::ResetForTest();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    stage::resetDevice();
    stage::setScreenSize(1920, 1080);
    world.setScreenSize({1920, 1080});
    TorvaPlugin::Bridge::setBridge(nullptr);
    TorvaPlugin::Bridge::setWebViewFactory(nullptr);
    TorvaPlugin::Bridge::resetWebView();
    stage::setUrlOpener([](const std::string&) { return true; });
    stage::clearOpenedUrls();
    for (const char* name : {"a.png", "b.png", "c.png"}) picture(name);
    serve("versionInfo/Lumbly_Android.txt", "1");
    serve("xmlForThumbs/Lumbly_Android.xml", load(img(3, "a.png") + img(1, "b.png")));
    serve("moreapps/index.html", "<a href=\"https://apps.example.com/x\">x</a>");
    server.setLog([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(server.start(content.path(), db.path() / "f.db", "127.0.0.1", 0, error)) << error;
    auto& config = stage::buildConfig();
    config.set("net.contentServer", server.url(""));
    config.set("moreApps.storeHosts.android", "apps.example.com");
    config.set("moreApps.storeHosts.ios", "itunes.example.com");
    config.set("links.gateEveryExit", "false");  // the direct paths open at once unless a test asks
  }
  void TearDown() override {
    server.stop();
    TorvaPlugin::Bridge::resetWebView();
    TorvaPlugin::Bridge::clearPendingDialogs();
    stage::setUrlOpener({});
    TorvaPlugin::Links::setGateAsker({});
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().clear();
    stage::resetDevice();
    WorldTest::TearDown();
  }
  void serve(const std::string& rel, const std::string& text) { content.write(rel, text); }
  void picture(const std::string& name) {
    fs::create_directories(content.path() / "moreapps");
    stage::Texture t(4, 4);
    t.fill(stage::Color{0.9f, 0.5f, 0.1f, 1});
    std::string err;
    ASSERT_TRUE(t.savePng(content.path() / "moreapps" / name, err)) << err;
  }
  // Requests for paths containing `part` answered so far.
  int requestsFor(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& r : requests) n += r.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  void clearRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    requests.clear();
  }
  // Loads the root's scene; the service's first data task runs to its end.
  TorvaPlugin::MoreApps::MoreAppsThumb& startRoot() {
    loadNow(kRootScene);
    EXPECT_TRUE(TorvaPlugin::PluginManager::IsReady());
    auto* thumb = TorvaPlugin::PluginManager::Instance->moreAppsThumb();
    EXPECT_NE(thumb, nullptr);
    finish(*thumb);
    return *thumb;
  }
  // Runs frames until the service's data task has ended.
  void finish(TorvaPlugin::MoreApps::MoreAppsThumb& thumb) {
    EXPECT_TRUE(waitFor(world, [&] { return thumb.readyToDisplay; })) << log.dump();
  }
  // A later run on the same disk: the store read again and a new service.
  std::unique_ptr<TorvaPlugin::MoreApps::MoreAppsThumb> nextRun() {
    stage::resetSettings();
    auto thumb = std::make_unique<TorvaPlugin::MoreApps::MoreAppsThumb>();
    finish(*thumb);
    return thumb;
  }
  fs::path cacheFile() const { return data.path() / "MoreApps" / "XmlForThumbs" / "moreApps.xml"; }

  stage_test::TempFolder data, content, db;
  rhymes_content::ContentServer server;
  std::mutex mutex;
  std::vector<std::string> requests;
};

}  // namespace moreapps_test
