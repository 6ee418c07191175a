#pragma once
// Packaged assets referenced from scene files: loaded by type, cached by path.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace stage {

// A text file from the packaged assets.
struct TextAsset {
  std::string path;  // as referenced, relative to the assets folder
  std::string text;
};

// A reference to a cached asset of type T; empty when unset or not loadable.
template <class T>
struct AssetRef {
  std::string path;
  std::shared_ptr<T> asset;

  T* get() const { return asset.get(); }
  T* operator->() const { return asset.get(); }
  explicit operator bool() const { return static_cast<bool>(asset); }
  bool operator==(const AssetRef& o) const { return asset == o.asset; }
};

// Loaders per asset type, and the cache. Paths are relative to the packaged-assets folder.
class Assets {
 public:
  // Loader: (path relative to the assets folder, absolute file) -> asset, or nullptr with error set.
  template <class T>
  using Loader = std::function<std::shared_ptr<T>(const std::string& path, const std::filesystem::path& file,
                                                  std::string& error)>;

  template <class T>
  static void setLoader(Loader<T> loader) {
    loaders()[typeid(T)] = [loader](const std::string& path, const std::filesystem::path& file,
                                     std::string& error) -> std::shared_ptr<void> { return loader(path, file, error); };
  }

  // Loads (or finds in the cache) the asset; on failure returns nullptr and sets error.
  template <class T>
  static std::shared_ptr<T> load(const std::string& path, std::string& error) {
    return std::static_pointer_cast<T>(loadAny(typeid(T), path, error));
  }

  // Keeps only assets still referenced from outside the cache (or by assets so kept); returns how
  // many were dropped.
  static int releaseUnused();
  static void clear();
  static std::size_t cachedCount();
  // A relative path names a file of the packaged-assets folder or, when that folder lacks it,
  // of the first search folder that has it (content bundles add theirs).
  static std::filesystem::path resolve(const std::string& path);
  static void addSearchFolder(const std::filesystem::path& folder);
  static void removeSearchFolder(const std::filesystem::path& folder);
  // Drops the cached assets loaded under these paths (whatever still holds them keeps them).
  static void evict(const std::vector<std::string>& paths);
  template <class T>
  static bool cached(const std::string& path) {
    return cachedAny(typeid(T), path);
  }

  // Reading ahead: a scene's loader names the paths its file refers to before it builds the
  // scene, so that a loader may start on them (pictures are decoded on worker threads), and
  // ends the read-ahead once built (what was not asked for is dropped).
  using Prefetcher = std::function<void(const std::vector<std::string>& paths)>;
  static void setPrefetcher(Prefetcher start, std::function<void()> end);
  static void prefetch(const std::vector<std::string>& paths);
  static void endPrefetch();

 private:
  using AnyLoader = std::function<std::shared_ptr<void>(const std::string&, const std::filesystem::path&, std::string&)>;
  static std::map<std::type_index, AnyLoader>& loaders();
  static std::shared_ptr<void> loadAny(std::type_index type, const std::string& path, std::string& error);
  static bool cachedAny(std::type_index type, const std::string& path);
};

}  // namespace stage
