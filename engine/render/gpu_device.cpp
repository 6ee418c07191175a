#include "engine/render/gpu_device.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <system_error>

namespace stage {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The GL library's own reading of a yes/no variable: unset, empty or a "no" word is false.
bool truthy(const char* value) {
  if (!value || !*value) return false;
  const std::string v = lower(value);
  return v != "0" && v != "n" && v != "no" && v != "f" && v != "false";
}

}  // namespace

GpuDevice probeGpuDevice(const std::filesystem::path& root, const char* alwaysSoftware) {
#if defined(__linux__) && !defined(__ANDROID__)
  if (truthy(alwaysSoftware)) return GpuDevice::SoftwareGlAsked;
  std::error_code ec;
  if (std::filesystem::exists(root / "dev" / "nvidiactl", ec)) return GpuDevice::Present;
  for (std::filesystem::directory_iterator it(root / "dev" / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return GpuDevice::Present;
  }
  return GpuDevice::None;
#else
  (void)root;
  (void)alwaysSoftware;
  return GpuDevice::Present;
#endif
}

bool isCpuRasteriser(std::string_view glRenderer) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic", "apple software renderer"};
  const std::string name = lower(glRenderer);
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](std::string_view n) { return name.find(n) != std::string::npos; });
}

}  // namespace stage
