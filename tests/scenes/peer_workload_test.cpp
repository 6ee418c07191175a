// The benchmark workload screen among the others: it stops the game clock's own steps while it
// runs, and the screens after it find time passing again.
#include "scene_fixture.h"

namespace {

using scene_test::SceneWorld;

TEST_F(SceneWorld, TheClockRunsAgainAfterTheWorkloadScreen) {
  const float usual = world.time().maximumDeltaTime;
  ASSERT_GT(usual, 0);
  for (const char* workload : {"PeerWorkload", "PeerEmpty"}) {
    open(workload);
    EXPECT_EQ(world.time().maximumDeltaTime, 0) << workload;
    open("HomeScreenScene");
    EXPECT_EQ(world.time().maximumDeltaTime, usual) << "after " << workload;
    const double before = world.time().time;
    world.runFrames(30);
    EXPECT_NEAR(world.time().time - before, 30 * world.frameDelta(), 1e-6) << "after " << workload;
  }
}

}  // namespace
