#pragma once
// The OpenGL devices of this machine as EGL lists them, each with the renderer it runs on.
#include <vector>

#include "platform/gl_devices.hpp"

namespace ql::platform {

// Mesa's software device is listed without being opened (opening it loads its whole
// compiler); every other device is opened once for its GL_RENDERER and closed again, so no
// driver thread is left running. Empty where EGL cannot list devices.
std::vector<GlDevice> list_gl_devices();

}  // namespace ql::platform
