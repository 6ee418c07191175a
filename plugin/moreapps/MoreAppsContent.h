#pragma once
// Where the more-apps content lives and how its addresses leave the app, shared by the
// thumbnail service, the video panel and the linked buttons.
#include <string>
#include <vector>

namespace TorvaPlugin::MoreApps {

// The content's base address without a trailing "/": the build setting moreApps.server, else
// net.contentServer, else the packaged copy (the file:// address of assets/MoreApps).
std::string ContentBase();
// An address from a catalogue: unchanged when it has a scheme, else under base (the base
// address the catalogue came from).
std::string ResolveAddress(const std::string& address, const std::string& base = ContentBase());
// The store host names whose links the more-apps page hands over (moreApps.storeHosts.*).
std::vector<std::string> StoreHosts();
// The marker removed from caught store addresses: moreApps.marker, else the first label of the
// content server's host name and a dot; empty for the packaged copy.
std::string ServerMarker();
// A store address that leaves the app on a path without a question of its own (the video, the
// linked buttons, the strip): the allow-list, and the parental gate when links.gateEveryExit is
// on. An empty address opens nothing (one log line).
void OpenOutside(const std::string& address);
// A store address that has just passed the more-apps question: the allow-list, no second gate.
bool OpenGated(const std::string& address);

}  // namespace TorvaPlugin::MoreApps
