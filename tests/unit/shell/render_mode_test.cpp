/*
 * Checks how the program picks between drawing web pages on the CPU and on the GPU.
 * is_software_renderer judges a GL renderer's name, and choose_render_mode combines the
 * environment with the list of GL devices, which it gets through a callback. apply_render_choice
 * then turns the result into WebKit's environment variable. The environment settles the matter
 * where it can; the devices are asked only when it does not.
 */
#include "shell/render_mode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace ql {
namespace {

// The match has to look inside the text: zink names a Vulkan layer, yet the llvmpipe in its
// brackets means that the CPU does the drawing.
TEST(RenderMode, SoftwareRenderersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      // Radeon drivers compile shaders with LLVM too: that alone is no software renderer.
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 630)", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(RenderMode, EnvironmentFirstThenTheDevices) {
  // Each device is a software flag followed by its renderer name. The flag alone is not enough: a
  // device not marked as software still counts as CPU when its name is a software renderer's or is
  // empty. One usable GPU in the list is enough for the GPU mode, even behind a software device.
  const std::vector<platform::GlDevice> software_only = {{true, ""}};
  const std::vector<platform::GlDevice> gpu = {{true, ""},
                                               {false, "Mesa Intel(R) UHD Graphics 620"}};
  const std::vector<platform::GlDevice> software_renderer = {
      {false, "llvmpipe (LLVM 15.0.6, 256 bits)"}};
  const std::vector<platform::GlDevice> unopened = {{false, ""}};
  const std::vector<platform::GlDevice> none;
  struct Case {
    RenderEnvironment environment;
    // A reference, so the device lists above must outlive the table.
    const std::vector<platform::GlDevice>& devices;
    RenderMode mode;
    bool left_to_webkit;
    bool looks_at_devices;
  };
  // The environment values stand in the order forced, webkit_cpu, always_software. With "gpu" and
  // "1" both given, the first wins and left_to_webkit stays false, so WebKit's variable does not
  // count as the user's choice there.
  const Case cases[] = {
      {{}, software_only, RenderMode::cpu, false, true},
      {{}, gpu, RenderMode::gpu, false, true},
      {{}, software_renderer, RenderMode::cpu, false, true},
      {{}, unopened, RenderMode::cpu, false, true},
      {{}, none, RenderMode::cpu, false, true},
      // Our variable forces either way, in any case; a value we do not know is no choice.
      {{"gpu", nullptr, nullptr}, software_only, RenderMode::gpu, false, false},
      {{"CPU", nullptr, nullptr}, gpu, RenderMode::cpu, false, false},
      {{"", nullptr, nullptr}, gpu, RenderMode::gpu, false, true},
      {{"fast", nullptr, nullptr}, software_only, RenderMode::cpu, false, true},
      // WebKit's own variable, set by the user, is left as it is.
      {{nullptr, "1", nullptr}, gpu, RenderMode::cpu, true, false},
      {{nullptr, "0", nullptr}, software_only, RenderMode::gpu, true, false},
      {{"gpu", "1", nullptr}, software_only, RenderMode::gpu, false, false},
      // Mesa told to draw in software draws in software whatever the device.
      {{nullptr, nullptr, "1"}, gpu, RenderMode::cpu, false, false},
      {{nullptr, nullptr, "true"}, gpu, RenderMode::cpu, false, false},
      {{nullptr, nullptr, "0"}, gpu, RenderMode::gpu, false, true},
  };
  for (const Case& c : cases) {
    // Counts the calls of the device callback. A choice settled by the environment must not query
    // the devices at all, and otherwise one query has to do.
    int looked = 0;
    const RenderChoice choice = choose_render_mode(c.environment, [&] {
      ++looked;
      return c.devices;
    });
    // Labels a failing case by its inputs, with a dash for an unset variable, such as "gpu/1/-, 1
    // devices".
    const std::string which =
        std::string(c.environment.forced ? c.environment.forced : "-") + "/" +
        (c.environment.webkit_cpu ? c.environment.webkit_cpu : "-") + "/" +
        (c.environment.always_software ? c.environment.always_software : "-") + ", " +
        std::to_string(c.devices.size()) + " devices";
    EXPECT_EQ(choice.mode, c.mode) << which;
    EXPECT_EQ(choice.left_to_webkit, c.left_to_webkit) << which;
    EXPECT_EQ(looked, c.looks_at_devices ? 1 : 0) << which;
    EXPECT_FALSE(choice.reason.empty()) << which;
  }
}

TEST(RenderMode, OnlyTheCpuRendererSetsWebKitsVariable) {
  // Starts from an unset variable, whatever the environment of the test run holds.
  test::ScopedEnv cleared("WEBKIT_SKIA_ENABLE_CPU_RENDERING", nullptr);
  // The GPU choice comes first because the CPU choice below sets the variable, after which its
  // absence could no longer be checked.
  apply_render_choice({RenderMode::gpu, false, "GL renderer NVIDIA"});
  EXPECT_EQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  apply_render_choice({RenderMode::cpu, false, "no hardware GL device"});
  ASSERT_NE(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  {
    test::ScopedEnv users("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0");
    // With left_to_webkit true the user's "0" has to survive: neither overwritten with "1" nor
    // removed.
    apply_render_choice({RenderMode::gpu, true, "WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"});
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  }
}

}  // namespace
}  // namespace ql
