#include "plugin/moreapps/register.h"

#include "engine/core/registry.h"
#include "plugin/moreapps/ButtonWithLinkManager.h"
#include "plugin/moreapps/MoreAppsVideo.h"

namespace TorvaPlugin::MoreApps {

void registerMoreAppsTypes() {
  auto& r = stage::Registry::global();
  r.add<MoreAppsVideo>("TorvaPlugin.MoreApps.MoreAppsVideo");
  r.add<ButtonWithLinkManager>("ButtonWithLinkManager");
}

}  // namespace TorvaPlugin::MoreApps
