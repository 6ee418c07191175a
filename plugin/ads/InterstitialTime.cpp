#include "plugin/ads/InterstitialTime.h"

#include "engine/core/describe.h"
#include "engine/core/world.h"

void InterstitialTime::describe(stage::Describe<InterstitialTime>& d) {
  d.state([](const InterstitialTime& t, nlohmann::json& j) {
    j["lastTime"] = t.lastTime;
    j["minTime"] = t.minTime;
  });
}

void InterstitialTime::start() {
  lastTime = stage::time().time;
  Instance = this;
}

bool InterstitialTime::InterstitialReady() {
  const double now = stage::time().time;
  if (now - lastTime > minTime) {
    lastTime = now;
    return true;
  }
  return false;
}
