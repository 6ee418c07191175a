#include "plugin/moreapps/MoreAppsContent.h"

#include <cctype>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/url_opener.h"
#include "plugin/Links.h"

namespace TorvaPlugin::MoreApps {

namespace {
std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
bool hasScheme(const std::string& a) {
  const auto colon = a.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(a[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}
std::string serverSetting() {
  std::string s = stage::buildConfig().getString("moreApps.server");
  if (s.empty()) s = stage::buildConfig().getString("net.contentServer");
  return withoutTrailingSlash(s);
}
}  // namespace

std::string ContentBase() {
  std::string s = serverSetting();
  if (!s.empty()) return s;
  return withoutTrailingSlash(stage::pathToFileUrl(stage::Paths::streamingAssetsDir() / "MoreApps"));
}

std::string ResolveAddress(const std::string& address, const std::string& base) {
  if (address.empty() || hasScheme(address)) return address;
  std::size_t from = 0;
  while (from < address.size() && address[from] == '/') ++from;
  return base + "/" + address.substr(from);
}

std::vector<std::string> StoreHosts() {
  std::vector<std::string> hosts;
  for (const char* key : {"moreApps.storeHosts.android", "moreApps.storeHosts.ios", "moreApps.storeHosts.amazon"}) {
    std::string h = stage::buildConfig().getString(key);
    if (!h.empty()) hosts.push_back(std::move(h));
  }
  return hosts;
}

std::string ServerMarker() {
  if (stage::buildConfig().has("moreApps.marker")) {
    std::string m = stage::buildConfig().getString("moreApps.marker");
    if (!m.empty()) return m;
  }
  const std::string s = serverSetting();
  const auto scheme = s.find("://");
  if (s.empty() || scheme == std::string::npos) return {};
  std::string host = s.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/:?#"));
  const auto at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  const auto dot = host.find('.');
  if (host.empty() || dot == std::string::npos || dot == 0) return {};
  return host.substr(0, dot + 1);
}

void OpenOutside(const std::string& address) {
  if (address.empty()) {
    stage::logWarning("More apps: no store address to open");
    return;
  }
  Links::openLink(address);
}

bool OpenGated(const std::string& address) { return Links::openGatedLink(address); }

}  // namespace TorvaPlugin::MoreApps
