#pragma once
// How WebKit draws the pages: on the GPU through OpenGL, or with its CPU renderer. Where the
// only OpenGL is a software one (Mesa's llvmpipe under Xvfb, many virtual machines and remote
// desktops), the GPU path emulates a GPU on the CPU: it holds far more memory in the web
// process and redraws more slowly than WebKit's own CPU renderer. Where a real GPU drives the
// desktop, the GPU path stays.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gl_devices.hpp"

namespace ql {

enum class RenderMode { gpu, cpu };

// The variables that decide before any device is looked at.
struct RenderEnvironment {
  const char* forced = nullptr;           // QL_RENDERING: "cpu" or "gpu"
  const char* webkit_cpu = nullptr;       // WEBKIT_SKIA_ENABLE_CPU_RENDERING, the user's own
  const char* always_software = nullptr;  // LIBGL_ALWAYS_SOFTWARE: Mesa draws in software
};

struct RenderChoice {
  RenderMode mode = RenderMode::gpu;
  // WebKit's own variable is already set: the user chose, nothing is to be changed.
  bool left_to_webkit = false;
  std::string reason;  // for the debug log
};

// "cpu" or "gpu" (any case); anything else is no choice.
std::optional<RenderMode> parse_render_mode(const char* value);

// Whether a GL_RENDERER string names a renderer that runs on the CPU.
bool is_software_renderer(std::string_view renderer);

// QL_RENDERING first, then WebKit's own variable, then Mesa's software switch; only when none
// of them decides are the devices looked at (`devices` is called at most once). A real GPU
// among them keeps the GPU path; software renderers only, or no device, mean the CPU renderer.
RenderChoice choose_render_mode(const RenderEnvironment& environment,
                                const std::function<std::vector<platform::GlDevice>()>& devices);

// The environment of this process as choose_render_mode reads it.
RenderEnvironment render_environment();

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for the CPU renderer; the web processes inherit it.
// Changes the environment: call before any other thread starts and before the first web view.
void apply_render_choice(const RenderChoice& choice);

}  // namespace ql
