#include "engine/platform/url_opener.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>

#include "engine/core/log.h"

namespace stage {
namespace {

constexpr const char* kAllowedSchemes[] = {"http", "https", "market", "itms-apps", "mailto"};

struct OpenerState {
  UrlOpener opener;
  std::vector<std::string> opened;
};

OpenerState& state() {
  static OpenerState s;
  return s;
}

bool sdlOpen(const std::string& url) {
#if SDL_VERSION_ATLEAST(2, 0, 14)
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  logError("Could not open address: " + url + " (" + SDL_GetError() + ")");
  return false;
#else
  logError("Could not open address: " + url + " (this SDL cannot open addresses)");
  return false;
#endif
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The address as a log line may show it: control characters escaped, so a line stays one line.
std::string printable(std::string_view url) {
  std::string out;
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (isControl(c)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> urlRefusalReason(std::string_view url) {
  if (url.empty()) return "empty address";
  for (char c : url)
    if (isControl(static_cast<unsigned char>(c))) return "control character in the address";
  // scheme = letter *( letter / digit / "+" / "-" / "." ) ":"
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return "no scheme";
  std::string scheme;
  for (char ch : url.substr(0, colon)) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "no scheme";
    scheme += static_cast<char>(std::tolower(c));
  }
  bool allowed = false;
  for (const char* s : kAllowedSchemes) allowed = allowed || scheme == s;
  if (!allowed) return "scheme '" + scheme + "' is not allowed";
  const std::string_view rest = url.substr(colon + 1);
  if (rest.empty()) return "nothing after the scheme";
  if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#')
      return "no host";
  }
  return std::nullopt;
}

bool openURL(const std::string& url) {
  if (auto reason = urlRefusalReason(url)) {
    logWarning("Refused to open address: " + printable(url) + " (" + *reason + ")");
    return false;
  }
  logInfo("Opening address: " + url);
  OpenerState& s = state();
  s.opened.push_back(url);
  // A copy: the opener may replace itself.
  UrlOpener opener = s.opener;
  return opener ? opener(url) : sdlOpen(url);
}

void setUrlOpener(UrlOpener opener) { state().opener = std::move(opener); }

const std::vector<std::string>& openedUrls() { return state().opened; }

void clearOpenedUrls() { state().opened.clear(); }

}  // namespace stage
