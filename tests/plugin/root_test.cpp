// The plug-in root: one per run across scene loads, its resources and its per-frame duties.
#include <gtest/gtest.h>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/RateUsDialog.h"

using TorvaPlugin::PluginManager;
using TorvaPlugin::PluginResources;
namespace pg = TorvaPlugin::UI::Parentalgate;

namespace {

const char* kFirst = R"({"objects": [
  {"name": "TorvaPlugin", "components": [
     {"type": "TorvaPlugin.PluginManager"},
     {"type": "TorvaPlugin.PluginResources", "Localization": "Localization/table.csv",
      "ParentalGate": "TorvaPlugin/Gate", "RateUsDialog": "TorvaPlugin/Rate"}],
   "children": [
     {"name": "Gate", "components": [{"type": "TorvaPlugin.UI.Parentalgate.ParentalGate"}],
      "children": [{"name": "Title", "components": [{"type": "Text", "text": "Ask"},
                                                     {"type": "TorvaPlugin.Localization.CSV.LocalizedText", "key": "title"}]}]},
     {"name": "Rate", "components": [{"type": "TorvaPlugin.UI.RateUs.RateUsDialog"}]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}]}
]})";
const char* kSecond = R"({"objects": [{"name": "Other"}]})";

struct Root : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetSettings();
    PlayerInfo::ResetForTest();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::resetDevice();
    stage::setSystemLanguage("French");
    dir.write("Localization/table.csv", "Key;English;French\n1;Text\ntitle;Ask a grown-up;Demande à un adulte\n");
    useScenes({{"First", kFirst}, {"Second", kSecond}});
  }
  stage_test::TempFolder data;
  void TearDown() override {
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().clear();
    stage::resetDevice();
    WorldTest::TearDown();
  }
};

}  // namespace

TEST_F(Root, OneRootLivesThroughSceneLoadsAndACopyDestroysItself) {
  EXPECT_FALSE(PluginManager::IsReady()) << "no root before the first scene";
  world.loadSceneNow(0);
  ASSERT_TRUE(PluginManager::IsReady());
  PluginManager* root = PluginManager::Instance;
  auto* localization = root->localization();
  ASSERT_NE(localization, nullptr);
  EXPECT_TRUE(localization->isReady()) << log.dump();
  EXPECT_EQ(localization->GetText("title", "?"), "Demande à un adulte");
  world.stepFrame();

  world.loadScene(1);
  world.runFrames(2);
  EXPECT_EQ(PluginManager::Instance.get(), root) << "the root survives the load";
  EXPECT_NE(world.find("TorvaPlugin"), nullptr);

  world.loadScene(0);  // the first scene again, with its own root
  world.runFrames(2);
  EXPECT_EQ(PluginManager::Instance.get(), root);
  EXPECT_EQ(root->localization(), localization) << "no service is created twice";
  int roots = 0;
  for (auto* r : world.roots()) roots += r->name() == "TorvaPlugin" ? 1 : 0;
  EXPECT_EQ(roots, 1) << "the copy destroyed its whole object";
  EXPECT_EQ(world.findObjectsOfType<PluginManager>().size(), 1u);
  ASSERT_NE(root->playerInfo, nullptr) << "the root records the launch";
  EXPECT_EQ(stage::SettingsStore(data.path() / "settings.json").getString("userID"), root->playerInfo->userID);
}

TEST_F(Root, ResourcesHoldInactiveTemplatesFoundByName) {
  world.loadSceneNow(0);
  PluginResources* res = PluginManager::Instance->Resources;
  ASSERT_NE(res, nullptr);
  ASSERT_NE(res->ParentalGate, nullptr);
  EXPECT_FALSE(res->ParentalGate->object().activeSelf()) << "templates wait inactive";
  EXPECT_FALSE(res->RateUsDialog->object().activeSelf());
  EXPECT_EQ(res->GetSceneObject("Gate"), &res->ParentalGate->object());
  EXPECT_NE(res->GetSceneObject("Gate/Title"), nullptr) << "a path of child names";
  EXPECT_EQ(res->GetComponent<pg::ParentalGate>("Gate"), res->ParentalGate.get());
  EXPECT_EQ(res->GetSceneObject("Nobody"), nullptr);
  EXPECT_EQ(res->GetComponent<pg::ParentalGate>("Nobody"), nullptr);
  EXPECT_EQ(res->GetComponent<pg::ParentalGate>("Rate"), nullptr) << "a child without that component";

  // A copy of the gate shows its title in the device's language.
  stage::SceneObject* copy = world.instantiate(res->ParentalGate->object(), world.find("Canvas"));
  copy->setActive(true);
  EXPECT_EQ(copy->child("Title")->getComponent<stage::Text>()->text, "Demande à un adulte");
  EXPECT_EQ(PluginManager::FetchCanvas(), world.find("Canvas")->getComponent<stage::Canvas>());
}

TEST_F(Root, WebViewClosuresBetweenTwoFramesRaiseOneNotification) {
  world.loadSceneNow(0);
  PluginManager* root = PluginManager::Instance;
  root->moreAppsClose = true;
  world.stepFrame();
  EXPECT_FALSE(root->moreAppsClose) << "cleared with nobody listening";
  std::vector<bool> heard;
  auto id = root->webViewClosed.subscribe([&](bool s) { heard.push_back(s); });
  root->moreAppsClose = true;
  root->moreAppsClose = true;
  EXPECT_TRUE(heard.empty()) << "handlers run from the frame loop";
  world.stepFrame();
  world.stepFrame();
  EXPECT_EQ(heard, (std::vector<bool>{true}));
  root->webViewClosed.unsubscribe(id);
}

TEST_F(Root, RunAsResumableRunsTheActionBeforeItReturns) {
  world.loadSceneNow(0);
  PluginManager* root = PluginManager::Instance;
  int runs = 0;
  root->RunAsResumable([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(world.runningTaskCount(), 1u) << "the task waits one frame";
  world.stepFrame();
  EXPECT_EQ(world.runningTaskCount(), 0u);
  EXPECT_EQ(runs, 1);
}

TEST_F(Root, DebugFlagComesFromTheBuildEvenOnACopy) {
  stage::buildConfig().set("app.development", "true");
  stage::resetDevice();
  world.loadSceneNow(0);
  EXPECT_TRUE(PluginManager::IsDebugBuild);
  stage::buildConfig().set("app.development", "false");
  stage::resetDevice();
  world.loadScene(0);
  world.runFrames(2);
  EXPECT_FALSE(PluginManager::IsDebugBuild) << "the copy sets it before it goes";
}
