// Linked into the test binaries whose tests load the shell's screens: before every test, the
// state the app keeps for a whole run (static flags and instances) is put back as a fresh run
// has it, so one test's home screen cannot change the next one's, in any order.
#include <gtest/gtest.h>

#include "engine/core/config.h"
#include "promo/ButtonIconScript.h"
#include "shell/GameManager.h"
#include "shell/backgroundMusic.h"

namespace {

struct CleanStart : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // A house interstitial (or its view) left showing by a world that is gone swallows the
    // next home screen's Back key: the exit panel never opens.
    rhymes::ButtonIconScript::interstitialAdsShowing = false;
    rhymes::ButtonIconScript::interstitialAdsShown = false;
    rhymes::ButtonIconScript::showview = false;
    rhymes::HomeScreenScript::exitapp = false;
    rhymes::HomeScreenScript::backpressed = false;
    rhymes::NewBehaviourScript::isplaybtnclicked = false;
    rhymes::NewBehaviourScript::exitapp = false;
    rhymes::backgroundMusic::instance.reset();
    stage::buildConfig().clear();
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStart);
  return true;
}();

}  // namespace
