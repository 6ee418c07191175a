#include "plugin/moreapps/MoreAppsWebView.h"

#include "plugin/PluginManager.h"

namespace TorvaPlugin::MoreApps::Page {

void load(const std::string&, Redirect, UrlHandler) {}
void display() {}
void close() {}

}  // namespace TorvaPlugin::MoreApps::Page
