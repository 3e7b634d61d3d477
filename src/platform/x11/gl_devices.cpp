/*
 * Lists the EGL devices of the machine and asks each one not marked as Mesa software for its
 * renderer name. The client extension string is checked first, then the entry points are looked
 * up, then the devices are enumerated. A short-lived display object per device holds the EGL
 * state, so one device is torn down before the next is opened. A failure on one device leaves its
 * renderer empty and the walk goes on.
 */
#include "platform/x11/gl_devices.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>

namespace ql::platform {
namespace {

constexpr EGLint kGlRenderer = 0x1F01;  // GL_RENDERER, without pulling in a GL header
using GetString = const unsigned char* (*)(unsigned int);

// Matches whole names in a space-separated list: searching for "EGL_EXT_device" in
// "EGL_EXT_device_base" finds the text, but the "_" after it rejects the hit and the search goes
// on behind it. A null list holds nothing.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

template <typename F>
F lookup(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

// An initialised display on one device; terminated (and the driver released) on destruction.
class DeviceDisplay {
 public:
  explicit DeviceDisplay(EGLDeviceEXT device) {
    auto get_display = lookup<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!get_display) return;
    display_ = get_display(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    // A display that fails to initialise is forgotten, so renderer() returns empty and the
    // destructor has nothing to terminate.
    if (display_ != EGL_NO_DISPLAY && !eglInitialize(display_, nullptr, nullptr))
      display_ = EGL_NO_DISPLAY;
  }
  ~DeviceDisplay() {
    if (display_ == EGL_NO_DISPLAY) return;
    // Unbind first: EGL puts off destroying a surface or context for as long as it is current on a
    // thread.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  DeviceDisplay(const DeviceDisplay&) = delete;
  DeviceDisplay& operator=(const DeviceDisplay&) = delete;

  // GL_RENDERER of an OpenGL ES context on a 1x1 off-screen surface; empty if none can be made.
  std::string renderer() {
    if (display_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return {};
    const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display_, config_wanted, &config, 1, &found) || found < 1) return {};
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, size);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, version);
    // Whichever of the two was made stays in its member, so the destructor releases it on this
    // early return too.
    if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display_, surface_, surface_, context_))
      return {};
    auto get_string = lookup<GetString>("glGetString");
    const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr;
    // The text is copied into the returned string, because the driver's own copy need not outlive
    // the context.
    return text ? reinterpret_cast<const char*>(text) : "";
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::vector<GlDevice> list_gl_devices() {
  std::vector<GlDevice> devices;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_device_enumeration") ||
      !has_extension(client, "EGL_EXT_platform_device"))
    return devices;
  auto query_devices = lookup<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
  auto query_string = lookup<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  if (!query_devices || !query_string) return devices;
  EGLint count = 0;
  // The first call asks only for the number of devices, the second fills the handles.
  if (!query_devices(0, nullptr, &count) || count <= 0) return devices;
  std::vector<EGLDeviceEXT> handles(static_cast<std::size_t>(count));
  if (!query_devices(count, handles.data(), &count)) return devices;
  // The second call may report fewer devices than the first; the unfilled handles are dropped.
  handles.resize(static_cast<std::size_t>(count));
  for (EGLDeviceEXT handle : handles) {
    GlDevice device;
    device.software_device =
        has_extension(query_string(handle, EGL_EXTENSIONS), "EGL_MESA_device_software");
    // The temporary lives until the end of this statement, so the display is closed before the
    // next device is opened.
    if (!device.software_device) device.renderer = DeviceDisplay(handle).renderer();
    devices.push_back(std::move(device));
  }
  eglReleaseThread();
  return devices;
}

}  // namespace ql::platform
