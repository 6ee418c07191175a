#pragma once
// Whether a window's GL can be drawn by a GPU, asked before any GL library is loaded, and
// whether a GL renderer string names one that draws on the CPU.
#include <filesystem>
#include <string_view>

namespace stage {

enum class GpuDevice {
  Present,         // a device node a GPU driver opens (or a system this cannot tell on)
  None,            // no device node: GL could only be drawn on the CPU
  SoftwareGlAsked  // LIBGL_ALWAYS_SOFTWARE asks the GL library to draw on the CPU
};

// Looks under root (the file system's, "/", in the app) for /dev/dri/renderD*, /dev/dri/card*
// and /dev/nvidiactl; alwaysSoftware is LIBGL_ALWAYS_SOFTWARE's value, nullptr when unset.
// Only Linux is looked at: elsewhere Present.
GpuDevice probeGpuDevice(const std::filesystem::path& root, const char* alwaysSoftware);

// True when a GL_RENDERER string names a CPU rasteriser (llvmpipe, softpipe, swrast...).
bool isCpuRasteriser(std::string_view glRenderer);

}  // namespace stage
