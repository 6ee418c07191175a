#include "plugin/ads/AdService.h"

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "plugin/ads/HouseAds.h"
#include "plugin/ads/ScriptedAds.h"

namespace TorvaPlugin::Ads {

std::unique_ptr<AdService> makeAdService() {
  const std::string name = stage::buildConfig().getString("ads.service", "house");
  if (name == "scripted") return std::make_unique<ScriptedAdService>();
  if (name != "house") stage::logWarning("ads.service '" + name + "' is not known (house, scripted); the house ads serve");
  return std::make_unique<HouseAdService>();
}

}  // namespace TorvaPlugin::Ads
