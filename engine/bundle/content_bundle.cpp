#include "engine/bundle/content_bundle.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"

namespace stage {

namespace {

constexpr const char* kManifest = "manifest.json";
constexpr std::uint64_t kMaxManifest = 1u << 20;
constexpr std::uint64_t kMaxExtracted = 1ull << 30;  // all entries together, uncompressed

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

bool isSafeEntryPath(const std::string& path) {
  if (path.empty() || path.size() > 1024) return false;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
  if (path.front() == '/' || path.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == ".." || part == ".") return false;
    if (part.empty() && slash != std::string::npos) return false;  // "a//b"
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::shared_ptr<ContentBundle> ContentBundle::open(const std::filesystem::path& file) {
  std::string error;
  return open(file, error);
}

std::shared_ptr<ContentBundle> ContentBundle::open(const std::filesystem::path& file, std::string& error) {
  std::shared_ptr<ContentBundle> b(new ContentBundle());
  b->file_ = file;
  if (!b->check(error)) {
    error = "Content bundle " + file.string() + ": " + error + "; refused";
    logError(error);
    return nullptr;
  }
  return b;
}

ContentBundle::~ContentBundle() {
  if (mounted_) unload();
  if (zip_) zip_discard(zip_);
}

bool ContentBundle::check(std::string& error) {
  int code = 0;
  zip_ = zip_open(file_.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip_) {
    error = code == ZIP_ER_NOZIP ? "not a zip file" : "cannot open the zip (" + zipErrorText(code) + ")";
    return false;
  }
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error = "entry " + std::to_string(i) + " cannot be read";
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') {  // a folder entry
      name.pop_back();
      if (!isSafeEntryPath(name)) {
        error = "the entry '" + std::string(st.name) + "' would leave the bundle";
        return false;
      }
      continue;
    }
    if (!isSafeEntryPath(name)) {
      error = "the entry '" + name + "' would leave the bundle";
      return false;
    }
    total += st.size;
    entries_.push_back(std::move(name));
  }
  if (total > kMaxExtracted) {
    error = "its entries expand to more than 1 GB";
    return false;
  }
  if (!hasEntry(kManifest)) {
    error = "it has no manifest.json";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  if (zip_stat(zip_, kManifest, 0, &st) == 0 && st.size > kMaxManifest) {
    error = "manifest.json is larger than 1 MB";
    return false;
  }
  if (!read(kManifest, bytes, error)) return false;
  nlohmann::json m = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (m.is_discarded() || !m.is_object()) {
    error = "manifest.json is not a JSON object";
    return false;
  }
  if (!m.contains("name") || !m["name"].is_string() || m["name"].get<std::string>().empty()) {
    error = "manifest.json has no \"name\"";
    return false;
  }
  name_ = m["name"].get<std::string>();
  if (m.contains("version")) {
    if (m["version"].is_string())
      version_ = m["version"].get<std::string>();
    else if (m["version"].is_number())
      version_ = m["version"].dump();
  }
  auto list = [&](const char* key, std::vector<std::string>& out) {
    if (!m.contains(key)) return true;
    if (!m[key].is_array()) {
      error = std::string("manifest.json: \"") + key + "\" is not a list";
      return false;
    }
    for (const auto& v : m[key]) {
      if (!v.is_string()) {
        error = std::string("manifest.json: \"") + key + "\" holds something other than a path";
        return false;
      }
      const std::string p = v.get<std::string>();
      if (!isSafeEntryPath(p) || !hasEntry(p)) {
        error = std::string("manifest.json lists '") + p + "', which the bundle does not hold";
        return false;
      }
      out.push_back(p);
    }
    return true;
  };
  return list("scenes", scenes_) && list("assets", assets_);
}

bool ContentBundle::hasEntry(const std::string& name) const {
  return std::find(entries_.begin(), entries_.end(), name) != entries_.end();
}

std::vector<std::string> ContentBundle::sceneNames() const {
  std::vector<std::string> names;
  for (const auto& s : scenes_) names.push_back(std::filesystem::path(s).stem().string());
  return names;
}

std::string ContentBundle::description() const {
  return name_ + (version_.empty() ? "" : " " + version_) + " (" + plural(scenes_.size(), "scene") + ", " +
         plural(assets_.size(), "asset") + ")";
}

bool ContentBundle::read(const std::string& entry, std::vector<std::uint8_t>& out, std::string& error) const {
  out.clear();
  zip_stat_t st;
  if (!hasEntry(entry) || zip_stat(zip_, entry.c_str(), 0, &st) != 0) {
    error = "no entry '" + entry + "'";
    return false;
  }
  zip_file_t* f = zip_fopen(zip_, entry.c_str(), 0);
  if (!f) {
    error = "cannot open the entry '" + entry + "' (" + zip_strerror(zip_) + ")";
    return false;
  }
  out.resize(static_cast<std::size_t>(st.size));
  std::size_t got = 0;
  bool ok = true;
  while (got < out.size()) {
    const zip_int64_t n = zip_fread(f, out.data() + got, out.size() - got);
    if (n <= 0) {
      ok = n == 0 && got == out.size();
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  // Reading past the end makes libzip compare the CRC.
  char extra;
  if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
  if (!ok) error = "the entry '" + entry + "' is damaged (" + zip_file_strerror(f) + ")";
  zip_fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool ContentBundle::mount(std::string& error) {
  if (mounted_) return true;
  namespace fs = std::filesystem;
  const fs::path cache = Paths::persistentDataPath() / "BundleCache";
  const std::string leaf = file_.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") {
    error = "Content bundle " + file_.string() + ": no file name to mount it under";
    logError(error);
    return false;
  }
  folder_ = cache / leaf;
  const fs::path temp = cache / (file_.filename().string() + ".extracting");
  std::error_code ec;
  fs::remove_all(temp, ec);
  fs::create_directories(temp, ec);
  if (ec) {
    error = "Content bundle " + file_.string() + ": cannot create " + temp.string() + " (" + ec.message() + ")";
    logError(error);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  for (const std::string& e : entries_) {
    if (!read(e, bytes, error)) {
      error = "Content bundle " + file_.string() + ": " + error;
      logError(error);
      fs::remove_all(temp, ec);
      return false;
    }
    const fs::path out = temp / e;
    fs::create_directories(out.parent_path(), ec);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    o.close();
    if (!o) {
      error = "Content bundle " + file_.string() + ": cannot write " + out.string();
      logError(error);
      fs::remove_all(temp, ec);
      return false;
    }
  }
  fs::remove_all(folder_, ec);
  fs::rename(temp, folder_, ec);
  if (ec) {
    error = "Content bundle " + file_.string() + ": cannot move the extracted files to " + folder_.string() + " (" +
            ec.message() + ")";
    logError(error);
    fs::remove_all(temp, ec);
    return false;
  }
  Assets::addSearchFolder(folder_);
  mounted_ = true;
  return true;
}

bool ContentBundle::loadScene(World& world, std::size_t index) {
  if (index >= scenes_.size()) {
    logError("Content bundle " + name_ + ": no scene " + std::to_string(index) + " (it has " +
             plural(scenes_.size(), "scene") + ")");
    return false;
  }
  std::string error;
  if (!mount(error)) return false;
  world_ = &world;
  std::vector<SceneEntry> list = world.buildList();
  const std::vector<std::string> names = sceneNames();
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (world.sceneIndex(names[i]) < 0) list.push_back({names[i], scenes_[i]});
  world.setBuildList(std::move(list));
  world.loadScene(names[index]);
  return true;
}

void ContentBundle::unload() {
  if (!mounted_) return;
  Assets::removeSearchFolder(folder_);
  std::vector<std::string> paths = entries_;
  Assets::evict(paths);
  if (world_ && World::current() == world_) {
    std::vector<SceneEntry> list = world_->buildList();
    std::erase_if(list, [&](const SceneEntry& e) {
      return std::find(scenes_.begin(), scenes_.end(), e.file.generic_string()) != scenes_.end();
    });
    world_->setBuildList(std::move(list));
  }
  world_ = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  mounted_ = false;
}

}  // namespace stage
