// The plug-in gate template of the plug-in resources, copied, filled and answered like its callers will.
#include <gtest/gtest.h>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "plugin/PluginManager.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "plugin/ui/ParentalGate.h"
#include "rhyme/register.h"
#include "shell/register.h"

using TorvaPlugin::UI::Parentalgate::ParentalGate;

TEST(GateTemplate, ACopyOfTheHomeTemplateTakesKeysAndReportsOnce) {
  stage::LogCapture log;
  stage::Paths::reset();
  stage::registerEngineTypes();
  rhymes::registerRhymeTypes();
  rhymes::registerShellTypes();
  rhymes::registerPluginTypes();
  rhymes::registerPromoTypes();
  stage::HeadlessWorld world;
  stage::installAudio(world);
  ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
  world.loadSceneNow(0);
  world.runFrames(2);
  stage::SceneObject* canvas = world.find("Canvas");
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(TorvaPlugin::PluginManager::IsReady());
  TorvaPlugin::PluginResources* resources = TorvaPlugin::PluginManager::Instance->Resources;
  ASSERT_NE(resources->ParentalGate, nullptr);
  stage::SceneObject* tmpl = resources->ParentalGate->gameObject();
  EXPECT_EQ(tmpl, resources->GetSceneObject("ParentalGate"));
  EXPECT_FALSE(tmpl->activeSelf()) << "the template waits inactive";

  std::vector<bool> reports;
  stage::SceneObject* copy = world.instantiate(*tmpl, canvas);
  auto* gate = copy->getComponent<ParentalGate>();
  ASSERT_NE(gate, nullptr);
  gate->question = "What is 4 + 3 ?";
  gate->answer = "7";
  gate->handler = [&](bool ok) { reports.push_back(ok); };
  copy->setActive(true);
  world.runFrames(2);
  EXPECT_EQ(copy->child("Card/Question")->getComponent<stage::Text>()->text, "What is 4 + 3 ?");
  copy->child("Card/7")->getComponent<stage::Button>()->click();
  world.stepFrame();
  EXPECT_EQ(copy->child("Card/Answer")->getComponent<stage::Text>()->text, "7");
  copy->child("Card/Exit")->getComponent<stage::Button>()->click();  // a report is already due
  world.runSeconds(1.5);
  EXPECT_EQ(reports, (std::vector<bool>{false})) << "Exit reported first; the pending check went with the panel";
  EXPECT_NE(resources->GetSceneObject("ParentalGate"), nullptr) << "the template stays";
}
