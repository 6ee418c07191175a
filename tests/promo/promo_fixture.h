#pragma once
// A promotion catalogue served by the real content server from a temporary folder, with small
// pictures, and a downloader in a headless world.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../engine/test_components.h"
#include "engine/engine.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/render/texture.h"
#include "promo/XmlDownloaderVellScript.h"
#include "promo/register.h"
#include "server/content_server.h"

namespace promo_test {

namespace fs = std::filesystem;

// One app entry in the catalogue's order: image, Android store, other store, text, name.
inline std::string entry(const std::string& tag, const std::string& name, const std::string& image = "icon.png") {
  return "<" + tag + "><i>" + image + "</i><a>market://details?id=" + name + "</a><s>https://store.example/" + name +
         "?id=1</s><t>Play " + name + "</t><u>" + name + "</u></" + tag + ">\n";
}
inline std::string interstitial(int n, const std::string& name) {
  return "<IntstialApp" + std::to_string(n) + "><x>-</x><a>market://details?id=" + name +
         "</a><s>https://store.example/" + name + "?id=2</s><n>" + name + "</n><u>" + name +
         "</u><p>phone.png</p><t>wide.png</t></IntstialApp" + std::to_string(n) + ">\n";
}

struct Promo : ::testing::Test {
  void SetUp() override {
    stage::registerEngineTypes();
    rhymes::registerPromoTypes();
    stage::resetDevice();
    stage::installNet(world);
    stage::clearOpenedUrls();
    rhymes::XmlDownloaderVellScript::instance = nullptr;
    stage::setUrlOpener([](const std::string&) { return true; });
    fs::create_directories(root.path() / "promo");
    for (const char* name : {"icon.png", "phone.png", "wide.png", "bg.png", "banner.png"}) {
      stage::Texture t(4, 2);
      t.fill(stage::Color{0.2f, 0.6f, 0.9f, 1});
      std::string err;
      ASSERT_TRUE(t.savePng(root.path() / "promo" / name, err)) << err;
    }
    write("promo/broken.png", "not a picture");
    std::string error;
    ASSERT_TRUE(server.start(root.path(), db.path() / "f.db", "127.0.0.1", 0, error)) << error;
  }
  void TearDown() override {
    server.stop();
    stage::setUrlOpener({});
    stage::resetDevice();
    clearNotifications();
  }
  static void clearNotifications() {
    using X = rhymes::XmlDownloaderVellScript;
    X::finishedDownloadingXML.clear();
    X::finishedDownloadingImg.clear();
    X::finishedLoading.clear();
    X::checkslowconnection.clear();
    X::interstitial_ipad = false;
  }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(root.path() / rel, std::ios::binary) << text;
  }
  // A catalogue with the counts and entries given and this app's element "Rhymes".
  void catalogue(const std::string& body) { write("promo/catalogue.xml", "<?xml version=\"1.0\"?>\n<Apps>\n" + body + "</Apps>\n"); }

  // The downloader, pointed at the served catalogue (no packaged copy unless asked).
  rhymes::XmlDownloaderVellScript& downloader(const std::string& packaged = "") {
    stage::SceneObject* o = world.createObject("Promotions");
    auto* d = o->addComponent<rhymes::XmlDownloaderVellScript>();
    d->theseAppUniqueName = "Rhymes";
    d->Analytics_appname = "NurseryRhymes";
    d->urlOf_XML = server.url("/promo/catalogue.xml");
    d->packagedCatalogue = packaged;
    return *d;
  }
  // Runs frames until the catalogue download ended; its result.
  bool loadCatalogue(rhymes::XmlDownloaderVellScript& d) {
    int result = -1;
    auto id = rhymes::XmlDownloaderVellScript::finishedDownloadingXML.subscribe([&](bool ok) { result = ok; });
    stage::SceneObject* c = world.createObject("Asker");
    auto* asker = c->addComponent<stage_test::Probe>();
    asker->startTask(d.DownloadImgOfApp([](auto, auto, auto, auto) {}));
    EXPECT_TRUE(world.runUntil([&] { return result != -1; }, 20000)) << log.dump();
    rhymes::XmlDownloaderVellScript::finishedDownloadingXML.unsubscribe(id);
    stage::destroy(c);
    world.runFrames(1);
    return result == 1;
  }
  struct Icon {
    bool called = false;
    rhymes::SpritePtr sprite, bg;
    std::string url;
    rhymes::TextList list;
  };
  // One icon pick run to its callback (or to the end of its task).
  Icon pickIcon(rhymes::XmlDownloaderVellScript& d) {
    Icon icon;
    stage::SceneObject* c = world.createObject("IconCaller");
    auto* caller = c->addComponent<stage_test::Probe>();
    stage::TaskHandle h = caller->startTask(d.DownloadImgOfApp([&](auto s, auto u, auto l, auto b) {
      icon = {true, s, b, u, l};
    }));
    EXPECT_TRUE(world.runUntil([&] { return !world.isTaskRunning(h); }, 20000));
    stage::destroy(c);
    world.runFrames(1);
    return icon;
  }

  stage_test::TempFolder root, db;
  rhymes_content::ContentServer server;
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace promo_test
