#pragma once
// Handing addresses to the system (browser, store, mail), through a scheme allow-list.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

// Opens the address with the system's handler. The scheme must be http, https, market,
// itms-apps or mailto (any case); an empty address, one without a scheme or with control
// characters is refused with a log line. Returns false when refused or the opener failed.
bool openURL(const std::string& url);

// Why an address would be refused; nullopt when it passes the allow-list.
std::optional<std::string> urlRefusalReason(std::string_view url);

// The platform opener (true on success). An empty function restores the default, which asks
// SDL (the system's browser or store). Headless runs and tests install their own.
using UrlOpener = std::function<bool(const std::string& url)>;
void setUrlOpener(UrlOpener opener);

// Every address handed to the opener since start-up (or the last clear), in order.
const std::vector<std::string>& openedUrls();
void clearOpenedUrls();

}  // namespace stage
