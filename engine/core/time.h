#pragma once
// Frame time as the components see it.
#include <cstdint>

namespace stage {

struct Time {
  double time = 0;              // game time at the start of this frame, seconds
  float deltaTime = 0;          // this frame's delta (clamped to maximumDeltaTime)
  double fixedStep = 0.02;       // physics step the world uses
  float fixedDeltaTime = 0.02f; // the same, as components read it
  float maximumDeltaTime = 1.0f / 3.0f;
  double fixedTime = 0;         // time of the last fixed step
  double realtimeSinceStartup = 0;
  std::int64_t frameCount = 0;  // frames begun so far (1 in the first frame)
  bool inFixedStep = false;
};

}  // namespace stage
