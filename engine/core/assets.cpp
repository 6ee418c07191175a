#include "engine/core/assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/paths.h"

namespace stage {
namespace {

struct Cache {
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> entries;
  std::vector<std::filesystem::path> searchFolders;
  Assets::Prefetcher prefetch;
  std::function<void()> endPrefetch;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::shared_ptr<TextAsset> loadText(const std::string& path, const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the text asset '" + path + "' (" + file.string() + ")";
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto t = std::make_shared<TextAsset>();
  t->path = path;
  t->text = ss.str();
  return t;
}

}  // namespace

std::map<std::type_index, Assets::AnyLoader>& Assets::loaders() {
  static std::map<std::type_index, AnyLoader> m = [] {
    std::map<std::type_index, AnyLoader> init;
    init[typeid(TextAsset)] = [](const std::string& p, const std::filesystem::path& f, std::string& e) -> std::shared_ptr<void> {
      return loadText(p, f, e);
    };
    return init;
  }();
  return m;
}

std::filesystem::path Assets::resolve(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  std::filesystem::path packaged = Paths::streamingAssetsDir() / p;
  auto& folders = cache().searchFolders;
  if (folders.empty()) return packaged;
  std::error_code ec;
  if (std::filesystem::exists(packaged, ec)) return packaged;
  for (const auto& f : folders)
    if (std::filesystem::exists(f / p, ec)) return f / p;
  return packaged;
}

void Assets::addSearchFolder(const std::filesystem::path& folder) {
  auto& folders = cache().searchFolders;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

void Assets::removeSearchFolder(const std::filesystem::path& folder) { std::erase(cache().searchFolders, folder); }

void Assets::evict(const std::vector<std::string>& paths) {
  auto& entries = cache().entries;
  std::erase_if(entries, [&](const auto& e) { return std::find(paths.begin(), paths.end(), e.first.second) != paths.end(); });
}

std::shared_ptr<void> Assets::loadAny(std::type_index type, const std::string& path, std::string& error) {
  auto key = std::make_pair(type, path);
  auto& entries = cache().entries;
  if (auto it = entries.find(key); it != entries.end()) return it->second;
  auto l = loaders().find(type);
  if (l == loaders().end()) {
    error = "no loader for this kind of asset ('" + path + "')";
    return nullptr;
  }
  if (path.find("..") != std::string::npos) {
    error = "asset paths stay inside the assets folder ('" + path + "')";
    return nullptr;
  }
  auto asset = l->second(path, resolve(path), error);
  if (asset) entries[key] = asset;
  return asset;
}

bool Assets::cachedAny(std::type_index type, const std::string& path) {
  return cache().entries.count(std::make_pair(type, path)) > 0;
}

void Assets::setPrefetcher(Prefetcher start, std::function<void()> end) {
  cache().prefetch = std::move(start);
  cache().endPrefetch = std::move(end);
}

void Assets::prefetch(const std::vector<std::string>& paths) {
  if (cache().prefetch && !paths.empty()) cache().prefetch(paths);
}

void Assets::endPrefetch() {
  if (cache().endPrefetch) cache().endPrefetch();
}

int Assets::releaseUnused() {
  int n = 0;
  auto& entries = cache().entries;
  // Until nothing more goes: a dropped asset may have been what kept another (a sprite its texture).
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.use_count() == 1) {
        it = entries.erase(it);
        ++n;
        dropped = true;
      } else {
        ++it;
      }
    }
  }
  return n;
}

void Assets::clear() { cache().entries.clear(); }
std::size_t Assets::cachedCount() { return cache().entries.size(); }

}  // namespace stage
