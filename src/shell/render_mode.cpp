/*
 * Decides whether WebKit draws on the GPU or the CPU. Three environment variables are gathered as
 * raw pointers; the choice depends only on them and on the devices callback, which stays uncalled
 * when a variable settles it. The last step turns the choice into WebKit's own variable.
 */
#include "shell/render_mode.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace ql {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char holding a UTF-8 byte can have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Mesa's "1", "true", "yes", "y" (any case) switch it on; unset, empty or anything else do not.
bool is_true(const char* value) {
  if (!value) return false;
  const std::string text = lower(value);
  return text == "1" || text == "true" || text == "yes" || text == "y";
}

}  // namespace

std::optional<RenderMode> parse_render_mode(const char* value) {
  if (!value) return std::nullopt;
  const std::string text = lower(value);
  if (text == "cpu") return RenderMode::cpu;
  if (text == "gpu") return RenderMode::gpu;
  return std::nullopt;
}

bool is_software_renderer(std::string_view renderer) {
  // Mesa's llvmpipe, softpipe and swrast (also behind Zink or D3D12), Google's SwiftShader,
  // and the stand-in Windows gives a virtual machine without a GPU.
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe",    "softpipe",           "swrast", "software rasterizer",
      "swiftshader", "basic render driver"};
  const std::string text = lower(renderer);
  // Substring match, because renderer strings carry details: "llvmpipe (LLVM 15.0.7, 256 bits)"
  // still contains "llvmpipe". Entries in kSoftware must be lower case to match the lowered text.
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return text.find(name) != std::string::npos; });
}

RenderChoice choose_render_mode(const RenderEnvironment& environment,
                                const std::function<std::vector<platform::GlDevice>()>& devices) {
  // An unrecognised value such as "vulkan" falls through to the next rule, as an empty one does.
  if (environment.forced && *environment.forced) {
    if (const auto mode = parse_render_mode(environment.forced))
      return {*mode, false, std::string("QL_RENDERING=") + environment.forced};
  }
  if (environment.webkit_cpu) {
    // Compared as exact text: "0" means GPU, while "1", "false" and the empty string mean CPU.
    const bool cpu = std::string_view(environment.webkit_cpu) != "0";
    return {cpu ? RenderMode::cpu : RenderMode::gpu, true,
            std::string("WEBKIT_SKIA_ENABLE_CPU_RENDERING=") + environment.webkit_cpu};
  }
  if (is_true(environment.always_software))
    return {RenderMode::cpu, false, "LIBGL_ALWAYS_SOFTWARE is set"};

  std::string software;
  for (const platform::GlDevice& device : devices()) {
    // Skipped devices leave no name behind, so a list holding only these gives the reason "no
    // hardware GL device".
    if (device.software_device || device.renderer.empty()) continue;
    if (!is_software_renderer(device.renderer))
      return {RenderMode::gpu, false, "GL renderer " + device.renderer};
    // Keeps the first software name for the reason, but goes on looking: llvmpipe followed by a
    // hardware renderer still gives the GPU.
    if (software.empty()) software = device.renderer;
  }
  return {RenderMode::cpu, false,
          software.empty() ? "no hardware GL device" : "software GL renderer " + software};
}

RenderEnvironment render_environment() {
  return {std::getenv("QL_RENDERING"), std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
          std::getenv("LIBGL_ALWAYS_SOFTWARE")};
}

void apply_render_choice(const RenderChoice& choice) {
  if (choice.left_to_webkit) return;
  // The final 1 overwrites: QL_RENDERING=cpu wins over a WebKit variable already set to "0".
  if (choice.mode == RenderMode::cpu) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
}

}  // namespace ql
