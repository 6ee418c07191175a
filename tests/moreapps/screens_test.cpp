// The more-apps pieces where the generated screens place them, from the content server's real
// content and offline from the packaged copy.
#include <gtest/gtest.h>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/core/settings.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/video/video_player.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/moreapps/MoreAppsThumb.h"
#include "server/content_server.h"
#include "tests/moreapps/moreapps_fixture.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using moreapps_test::waitFor;

// The fixture serves the source tree's content folder from a local server on a port the system
// picks, and sends saved data to a temporary folder. Its test walks twice from the home screen to
// the credits, first with the server's address configured and then with an empty one. Waits on the
// thumbnail service and the video player pace the walk, since loading takes its own time. Both
// rounds share one world and one data folder, so each ends by removing the root object, the cache
// and the settings.
struct Screens : scene_test::SceneWorld {
  void SetUp() override {
    SceneWorld::SetUp();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetSettings();
    PlayerInfo::ResetForTest();
    TorvaPlugin::Bridge::resetWebView();
    stage::setUrlOpener([](const std::string&) { return true; });
    std::string error;
    ASSERT_TRUE(server.start(std::filesystem::path(STAGE_SOURCE_DIR) / "server/content", db.path() / "f.db",
                             "127.0.0.1", 0, error))
        << error;
  }
  void TearDown() override {
    server.stop();
    TorvaPlugin::Bridge::resetWebView();
    stage::setUrlOpener({});
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().clear();
    SceneWorld::TearDown();
    stage::Paths::reset();
  }
  stage_test::TempFolder data, db;
  rhymes_content::ContentServer server;
};

}  // namespace

TEST_F(Screens, TheHomeScreenShowsTheThumbnailAndTheCreditsTheVideoAndTheButtons) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "from the content server" : "offline");
    // Set before the scene opens, so that the service's first requests already see this round's
    // address.
    stage::buildConfig().set("net.contentServer", online ? server.url("") : "");
    open("HomeScreenScene", {1280, 720});
    auto* thumb = TorvaPlugin::PluginManager::Instance->moreAppsThumb();
    ASSERT_TRUE(waitFor(world, [&] { return thumb->readyToDisplay; }));
    if (online) {  // the picture arrives in its own time
      // The result is not checked here, because the assertions below report a missing button or
      // picture. The button may not exist yet, hence the null test.
      waitFor(world, [&] {
        stage::SceneObject* b = world.find("MoreAppsCanvas/MoreApps");
        return b && b->getComponent<stage::Image>()->enabled();
      });
    }
    world.runSeconds(1.0);
    stage::SceneObject* button = world.find("MoreAppsCanvas/MoreApps");
    if (online) {
      ASSERT_NE(button, nullptr) << "the corner thumbnail";
      auto* image = button->getComponent<stage::Image>();
      ASSERT_TRUE(image->enabled() && image->sprite);
      EXPECT_NE(image->sprite->name.find("/moreapps/thumb_"), std::string::npos) << image->sprite->name;
    } else {
      EXPECT_EQ(button, nullptr) << "its page could not open";
    }

    // Past the gate to the credits: the video plays and the column stands at the right.
    open("CreditScene", {1280, 720});
    auto* player = world.findObjectOfType<stage::VideoPlayer>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitFor(world, [&] { return player->isPrepared() || player->failed(); }));
    ASSERT_TRUE(player->isPrepared()) << player->error();
    // Counting from here shows that the video keeps moving: one second must add more than 20
    // frames, which a player stuck on its first picture would not.
    const auto before = player->framesShown();
    world.runSeconds(1.0);
    EXPECT_GT(player->framesShown(), before + 20);
    EXPECT_FALSE(world.find("Canvas/InfoPanel/MoreAppsVideo/AppName")->getComponent<stage::Text>()->text.empty());
    for (int i = 0; i < 4; ++i)
      EXPECT_NE(world.find("MoreAppsColumn/AdPanel/MoreAppsButton_" + std::to_string(i)), nullptr) << i;
    EXPECT_NE(world.find("MoreAppsColumn/AdPanel/MoreAppsLabel"), nullptr);

    stage::destroy(world.find("TorvaPlugin"));  // the next case is a new run
    world.runFrames(1);
    // Otherwise the offline round would find the catalogue that the online round saved and would
    // not start empty.
    std::filesystem::remove_all(data.path() / "MoreApps");
    stage::resetSettings();
  }
}
