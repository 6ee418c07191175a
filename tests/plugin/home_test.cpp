// The plug-in root as the home screen places it: one root through every scene of the build
// list, and the shell's gate and exit panel speaking the device's language.
#include <gtest/gtest.h>

#include "demo/demo.h"
#include "engine/core/log.h"
#include "engine/core/input.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PluginManager.h"
#include "plugin/ui/ParentalGate.h"
#include "tests/scenes/scene_fixture.h"

using TorvaPlugin::PluginManager;

namespace {

struct Home : scene_test::SceneWorld {
  void SetUp() override {
    rhymes::registerDemoTypes();  // the showcase's own
    SceneWorld::SetUp();
  }
  int rootCount() const {
    int n = 0;
    for (auto* r : world.roots()) n += r->name() == "TorvaPlugin" ? 1 : 0;
    return n;
  }
  std::string textOf(const std::string& path) {
    stage::SceneObject* o = world.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->getComponent<stage::Text>()->text : "";
  }
};

}  // namespace

TEST_F(Home, TheRootLivesThroughEverySceneChange) {
  stage::LogCapture log;
  stage::setSystemLanguage("English");
  world.loadSceneNow(0);
  world.runFrames(2);
  ASSERT_TRUE(PluginManager::IsReady());
  PluginManager* root = PluginManager::Instance;
  ASSERT_TRUE(root->localization()->isReady());
  auto* localization = root->localization();
  for (const auto& entry : world.buildList()) {
    open(entry.name);
    EXPECT_EQ(PluginManager::Instance.get(), root) << entry.name;
    EXPECT_EQ(rootCount(), 1) << entry.name;
  }
  open("HomeScreenScene");
  EXPECT_EQ(PluginManager::Instance.get(), root);
  EXPECT_EQ(root->localization(), localization);
  EXPECT_EQ(rootCount(), 1);
  EXPECT_FALSE(root->Resources->ParentalGate->object().activeSelf());
  EXPECT_FALSE(log.contains(stage::LogLevel::Error, "")) << log.dump();
}

TEST_F(Home, TheGateAndTheExitPanelSpeakTheDevicesLanguage) {
  struct Case {
    const char* language;
    const char* title;
    const char* question;
    const char* exit;
  };
  const Case cases[] = {
      {"English", "Ask a grown-up", "What is  ", "Leave the rhymes?"},
      {"French", "Demande à un adulte", "Combien font  ", "Quitter les comptines ?"},
      {"Italian", "Chiedi a un adulto", "Quanto fa  ", "Uscire dalle filastrocche?"},
  };
  stage::LogCapture log;
  for (const Case& c : cases) {
    PluginManager::Instance.reset();  // a new run: the next home screen brings a new root
    ASSERT_TRUE(stage::setSystemLanguage(c.language));
    world.loadSceneNow(0);
    world.runFrames(2);
    world.find("Canvas/InfoButton")->getComponent<stage::Button>()->click();
    world.runFrames(2);
    EXPECT_EQ(textOf("Canvas/ParentalGatePanel/Card/Title"), c.title);
    EXPECT_EQ(textOf("Canvas/ParentalGatePanel/Card/Question").rfind(c.question, 0), 0u)
        << textOf("Canvas/ParentalGatePanel/Card/Question");
    world.find("Canvas/ParentalGatePanel/Card/GateBackButton")->getComponent<stage::Button>()->click();
    world.pressKey(stage::KeyCode::Escape);
    world.runFrames(2);
    EXPECT_EQ(textOf("Canvas/ExitPanel/Card/Question"), c.exit) << c.language;
  }
}
