// Whether a GPU can draw a window's GL, told from device nodes under a root folder and the GL
// library's software switch; and which GL renderer names draw on the CPU.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/gpu_device.h"
#include "tests/engine/test_components.h"

namespace {

using stage::GpuDevice;

TEST(GpuDevice, TheDeviceNodesAndTheSoftwareSwitchDecide) {
  struct Case {
    std::vector<std::string> nodes;  // under dev/
    const char* alwaysSoftware;
    GpuDevice expected;
  };
  const std::vector<Case> cases = {
      {{}, nullptr, GpuDevice::None},
      {{"dri/"}, nullptr, GpuDevice::None},                 // the folder alone
      {{"dri/by-path/"}, nullptr, GpuDevice::None},         // nor what else it holds
      {{"null", "nvidia0"}, nullptr, GpuDevice::None},
      {{"dri/renderD128"}, nullptr, GpuDevice::Present},
      {{"dri/card0"}, nullptr, GpuDevice::Present},
      {{"nvidiactl"}, nullptr, GpuDevice::Present},
      {{"dri/renderD128"}, "1", GpuDevice::SoftwareGlAsked},
      {{"dri/renderD128"}, "true", GpuDevice::SoftwareGlAsked},
      {{}, "1", GpuDevice::SoftwareGlAsked},
      {{"dri/renderD128"}, "0", GpuDevice::Present},
      {{"dri/card0"}, "false", GpuDevice::Present},
      {{"dri/card0"}, "", GpuDevice::Present},
      {{}, "0", GpuDevice::None},
  };
  for (const Case& c : cases) {
    stage_test::TempFolder root;
    std::string what;
    for (const std::string& node : c.nodes) {
      const auto path = root.path() / "dev" / node;
      if (node.ends_with('/')) {
        std::filesystem::create_directories(path);
      } else {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path).put('\n');
      }
      what += node + " ";
    }
    what += c.alwaysSoftware ? std::string("LIBGL_ALWAYS_SOFTWARE=") + c.alwaysSoftware : "unset";
    EXPECT_EQ(stage::probeGpuDevice(root.path(), c.alwaysSoftware), c.expected) << what;
  }
}

TEST(GpuDevice, CpuRasterisersAreToldFromTheirGlRendererNames) {
  for (const char* cpu : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 (swrast)",
                          "Software Rasterizer", "GDI Generic", "Apple Software Renderer"})
    EXPECT_TRUE(stage::isCpuRasteriser(cpu)) << cpu;
  for (const char* gpu : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
                          "NVIDIA GeForce GTX 1060/PCIe/SSE2", "virgl", ""})
    EXPECT_FALSE(stage::isCpuRasteriser(gpu)) << gpu;
}

}  // namespace
