#include "engine/core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

namespace stage {
namespace {

constexpr const char* kDefaultAppId = "rhymes";

struct PathsState {
  std::mutex mutex;
  std::string appId = kDefaultAppId;
  std::optional<std::filesystem::path> dataOverride;
  std::optional<std::filesystem::path> dataDefault;
  // The data folder last created or reported, so the check and the log happen once per folder.
  std::filesystem::path dataReady;
  std::filesystem::path dataFailed;
  std::optional<std::string> assetsOverride;
  std::optional<std::string> assetsDefault;
};

PathsState& state() {
  static PathsState s;
  return s;
}

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

// "scheme:" followed by "//", or any "file:": text the caller meant as a URL, not a path.
bool looksLikeUrl(std::string_view s) {
  if (startsWithNoCase(s, "file:")) return true;
  size_t colon = s.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  auto isSchemeChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  if (!((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (size_t i = 1; i < colon; ++i)
    if (!isSchemeChar(s[i])) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Callers hold the state lock, so messages are handed back and logged after it is released
// (a log sink may itself ask for a folder).
std::filesystem::path defaultDataPath(const std::string& appId, std::string& warning) {
  std::string xdg = envOrEmpty("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is meaningless (it would depend on the working folder): skip it.
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / appId;
  std::string home = envOrEmpty("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) {
    auto fallback = std::filesystem::temp_directory_path() / appId;
    warning = "Paths: neither XDG_DATA_HOME nor HOME is set; keeping data in " + fallback.string();
    return fallback;
  }
  return std::filesystem::path(home) / ".local" / "share" / appId;
}

std::string defaultAssets(std::string& warning) {
  std::string env = envOrEmpty("STAGE_ASSETS");
  if (!env.empty()) {
    if (!looksLikeUrl(env) || fileUrlToPath(env)) return env;
    warning = "Paths: STAGE_ASSETS='" + env + "' is not a folder or a local file:// URL; ignored";
  }
#ifdef STAGE_DEFAULT_ASSETS_DIR
  return STAGE_DEFAULT_ASSETS_DIR;
#else
  return "assets";
#endif
}

void logIfAny(const std::string& warning) {
  if (!warning.empty()) logWarning(warning);
}

}  // namespace

std::filesystem::path Paths::persistentDataPath() {
  PathsState& s = state();
  std::string warning;
  std::string error;
  std::filesystem::path path;
  {
    std::lock_guard lock(s.mutex);
    if (s.dataOverride) {
      path = *s.dataOverride;
    } else {
      if (!s.dataDefault) s.dataDefault = defaultDataPath(s.appId, warning);
      path = *s.dataDefault;
    }
    if (path != s.dataReady) {
      std::error_code ec;
      std::filesystem::create_directories(path, ec);
      if (!ec && std::filesystem::is_directory(path, ec)) {
        s.dataReady = path;
      } else if (path != s.dataFailed) {
        s.dataFailed = path;
        error = "Paths: could not create the data folder " + path.string() + ": " +
                (ec ? ec.message() : std::string("a file is in the way"));
      }
    }
  }
  logIfAny(warning);
  if (!error.empty()) logError(error);
  return path;
}

void Paths::setPersistentDataPath(const std::filesystem::path& path) {
  PathsState& s = state();
  std::lock_guard lock(s.mutex);
  if (path.empty()) {
    s.dataOverride.reset();
    return;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  s.dataOverride = ec ? path : absolute;
}

std::string Paths::appId() {
  PathsState& s = state();
  std::lock_guard lock(s.mutex);
  return s.appId;
}

void Paths::setAppId(std::string appId) {
  if (appId.empty() || appId.find('/') != std::string::npos || appId.find_first_not_of('.') == std::string::npos) {
    logWarning("Paths: app id '" + appId + "' is not a folder name; keeping " + Paths::appId());
    return;
  }
  PathsState& s = state();
  std::lock_guard lock(s.mutex);
  s.appId = std::move(appId);
  s.dataDefault.reset();
}

std::string Paths::streamingAssetsPath() {
  PathsState& s = state();
  std::string warning;
  std::string current;
  {
    std::lock_guard lock(s.mutex);
    if (s.assetsOverride) {
      current = *s.assetsOverride;
    } else {
      if (!s.assetsDefault) s.assetsDefault = defaultAssets(warning);
      current = *s.assetsDefault;
    }
  }
  logIfAny(warning);
  return current;
}

void Paths::setStreamingAssetsPath(std::string pathOrUrl) {
  if (looksLikeUrl(pathOrUrl) && !fileUrlToPath(pathOrUrl)) {
    logWarning("Paths: '" + pathOrUrl + "' is not a folder or a local file:// URL; assets folder unchanged");
    return;
  }
  PathsState& s = state();
  std::lock_guard lock(s.mutex);
  if (pathOrUrl.empty()) {
    s.assetsOverride.reset();
  } else {
    s.assetsOverride = std::move(pathOrUrl);
  }
}

std::filesystem::path Paths::streamingAssetsDir() {
  std::string current = streamingAssetsPath();
  // Both setters keep only plain paths and decodable URLs.
  if (looksLikeUrl(current)) return fileUrlToPath(current).value_or(std::filesystem::path());
  return current;
}

std::string Paths::streamingAssetsUrl() {
  std::string current = streamingAssetsPath();
  if (looksLikeUrl(current)) {
    if (auto path = fileUrlToPath(current)) return pathToFileUrl(*path);
  }
  return pathToFileUrl(current);
}

void Paths::reset() {
  PathsState& s = state();
  std::lock_guard lock(s.mutex);
  s.appId = kDefaultAppId;
  s.dataOverride.reset();
  s.dataDefault.reset();
  s.dataReady.clear();
  s.dataFailed.clear();
  s.assetsOverride.reset();
  s.assetsDefault.reset();
}

std::optional<std::filesystem::path> fileUrlToPath(std::string_view url) {
  if (!startsWithNoCase(url, "file:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsNoCase(host, "localhost")) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty() || rest.front() != '/') return std::nullopt;

  std::string decoded;
  decoded.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    int hi = hexValue(rest[i + 1]);
    int lo = hexValue(rest[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return std::filesystem::path(decoded);
}

std::string pathToFileUrl(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  const std::string text = absolute.lexically_normal().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "/-._~!$&'()*+,;=:@";
  std::string url = "file://";
  for (char c : text) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(c) != std::string_view::npos) {
      url += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

}  // namespace stage
