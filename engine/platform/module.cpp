#include "engine/platform/module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

namespace stage {

namespace {

// Libraries a module may pull in that allocate at start-up what they would lose on every unload
// (the OpenMP runtime and pixman, behind some codecs), or whose thread-local blocks stay listed
// for the running threads after an unload (gnutls, behind the FFmpeg libraries' network
// protocols, when another module loads after it went): once loaded they stay.
void keepLeakyLibrariesLoaded() {
  for (const char* library : {"libgomp.so.1", "libpixman-1.so.0", "libgnutls.so.30"}) {
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
}

}  // namespace

std::vector<std::filesystem::path> moduleCandidates(const std::string& file) {
  if (const char* dir = std::getenv("STAGE_MODULES"); dir && *dir) return {std::filesystem::path(dir) / file};
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) found.push_back(exe.parent_path() / file);
#ifdef STAGE_MODULE_BUILD_DIR
  const std::filesystem::path built = std::filesystem::path(STAGE_MODULE_BUILD_DIR) / file;
  if (found.empty() || found.front() != built) found.push_back(built);
#endif
  if (found.empty()) found.push_back(file);
  return found;
}

void* loadModuleEntry(const std::string& file, const char* entry, std::string& why) {
  void* handle = nullptr;
  return loadModuleEntry(file, entry, why, handle);
}

void* loadModuleEntry(const std::string& file, const char* entry, std::string& why, void*& handle) {
  handle = nullptr;
  const std::vector<std::filesystem::path> candidates = moduleCandidates(file);
  std::filesystem::path path = candidates.front();
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(c, ec)) {
      path = c;
      break;
    }
  }
  void* opened = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!opened) {
    const char* e = dlerror();
    why = e ? e : path.string() + ": cannot be loaded";
    return nullptr;
  }
  keepLeakyLibrariesLoaded();
  dlerror();
  void* address = dlsym(opened, entry);
  if (!address) {
    const char* e = dlerror();
    why = e ? e : path.string() + ": no " + entry;
    dlclose(opened);
    return nullptr;
  }
  handle = opened;
  return address;
}

void unloadModule(void* handle) {
#ifdef STAGE_KEEP_MODULES_LOADED
  (void)handle;
#else
  if (handle) dlclose(handle);
#endif
}



}  // namespace stage
