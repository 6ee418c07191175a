#pragma once
// The more-apps page in the plug-in's web view: what the thumbnail service asks of the root's
// web-view service. Each call does nothing when there is no live root.
#include <functional>
#include <optional>
#include <string>

namespace TorvaPlugin::MoreApps::Page {

using Redirect = std::function<std::optional<std::string>(const std::string& address)>;
using UrlHandler = std::function<void(const std::string&)>;

// Prepares the page without showing it; every navigation inside it asks redirect first.
void load(const std::string& address, Redirect redirect, UrlHandler handler);
// Shows the page last prepared.
void display();
// Takes the web view off the screen; safe from inside the redirect function.
void close();

}  // namespace TorvaPlugin::MoreApps::Page
