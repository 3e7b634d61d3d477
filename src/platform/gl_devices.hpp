#pragma once
// What one OpenGL device of this machine offers, as the desktop layer finds it.
#include <string>

namespace ql::platform {

struct GlDevice {
  bool software_device = false;  // the driver says it is a software device; not opened
  std::string renderer;          // GL_RENDERER of an opened device; empty if it did not open
};

}  // namespace ql::platform
