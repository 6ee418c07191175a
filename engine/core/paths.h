#pragma once
// The app's two folders: per-user persistent data, and the packaged assets shipped with the app.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stage {

// Process-wide and thread-safe. Defaults are read from the environment when first needed and
// again after reset().
class Paths {
 public:
  // The per-user folder kept across runs: the override if set, else $XDG_DATA_HOME/<appId>, else
  // $HOME/.local/share/<appId>. Created if missing; a failure is logged once and the path is
  // still returned.
  static std::filesystem::path persistentDataPath();
  // Overrides the data folder (made absolute); an empty path restores the default.
  static void setPersistentDataPath(const std::filesystem::path& path);

  // The folder name under the user's data folder; "rhymes" by default.
  static std::string appId();
  // Sets the folder name; an empty name or one with '/' or a dot-only name is logged and ignored.
  static void setAppId(std::string appId);

  // The packaged-assets folder exactly as it was set: a folder path or a file:// URL. Default:
  // $STAGE_ASSETS (logged and skipped if it is a URL but not a local file one), else the build's
  // STAGE_DEFAULT_ASSETS_DIR, else "assets".
  static std::string streamingAssetsPath();
  // Sets the assets folder as a path or a file:// URL; a URL that is not a local file URL is
  // logged and ignored; an empty text restores the default.
  static void setStreamingAssetsPath(std::string pathOrUrl);
  // The assets folder as a file system path (a URL decoded, a plain path as given).
  static std::filesystem::path streamingAssetsDir();
  // The assets folder as an absolute file:// URL.
  static std::string streamingAssetsUrl();

  // Drops every override and cached default, as at start-up.
  static void reset();
};

// The local path a file URL names: "file:///a%20b", "file://localhost/a", "file:/a" (the scheme
// and host are case-insensitive). Nullopt for other schemes, other hosts, a relative or empty
// path, or a bad or NUL percent-escape. A query or fragment ends the path.
std::optional<std::filesystem::path> fileUrlToPath(std::string_view url);

// "file://" plus the absolute, lexically normalised path, with every byte outside letters,
// digits, "/" and -._~!$&'()*+,;=:@ percent-encoded.
std::string pathToFileUrl(const std::filesystem::path& path);

}  // namespace stage
