#pragma once
// The one way out of the app. Every address that leaves it (browser, store, mail composer)
// goes through here: the address opener's scheme allow-list always, and, with the build
// setting "links.gateEveryExit" on, the parental gate before any path that has none of its own.
#include <functional>
#include <string>

namespace TorvaPlugin::Links {

// The build setting "links.gateEveryExit"; true when the key is missing.
bool gateEveryExit();

// For a path that leaves the app without a gate of its own (a rate-us button, a store strip,
// the mail composer): runs `leave` after a passed parental gate when gateEveryExit is on, at
// once when it is off. A gate that is not passed runs nothing (one log line).
void leaveApp(std::function<void()> leave);

// leaveApp for an address: refused addresses (the allow-list) are logged and never gated;
// otherwise the gate when the setting asks for it, then the address opener. `done`, when
// given, hears whether the address was handed to the system.
void openLink(const std::string& url, std::function<void(bool opened)> done = {});

// For a path that has just passed its own parental question (the promotions' sum question,
// the more-apps gate): the allow-list and the opener, no second gate. True when opened.
bool openGatedLink(const std::string& url);

// Who asks the gate for leaveApp/openLink; the handler hears the outcome once.
using GateAsker = std::function<void(std::function<void(bool passed)> handler)>;
// Empty restores the default: the plug-in's gate panel (refused when the plug-in has none).
void setGateAsker(GateAsker asker);
// Asks the installed gate (or the default) once.
void askGate(std::function<void(bool passed)> handler);

}  // namespace TorvaPlugin::Links
