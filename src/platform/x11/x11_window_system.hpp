#pragma once
// Window-system calls on X11: present with the server's time, and the single-instance
// protocol (the client message a second start sends, and the filter that receives it).
#include "platform/windows.hpp"

namespace ql::platform {

class X11WindowSystem final : public WindowSystem {
 public:
  void set_default_icons(const std::vector<IconImage>& icons) override;
  void present(GtkWindow* window) override;
  bool bring_running_instance_to_front(const std::string& main_window_title) override;
  std::unique_ptr<ActivationListener> listen_for_activation(
      GtkWindow* main_window, std::function<void()> on_request) override;
  void show_start_message(const std::string& title, const std::string& headline,
                          const std::string& detail) override;
};

}  // namespace ql::platform
