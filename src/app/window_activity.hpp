#pragma once
// The order in which windows were shown and gained the focus. Pages react to their window's
// focus and visibility some time after the fact; this order tells a reaction that a later
// show has overtaken.
#include <cstdint>
#include <map>
#include <string>

#include "app/window_host.hpp"

namespace ql {

class WindowActivity {
 public:
  // A show or a gained focus takes the next place; other events are not activity.
  void note(const std::string& label, WindowEvent event);
  void forget(const std::string& label);
  // Whether `label` was shown later than `other` last gained the focus or was shown.
  bool shown_since_active(const std::string& label, const std::string& other) const;

 private:
  struct Places {
    std::uint64_t shown = 0;
    std::uint64_t active = 0;  // the later of the last show and the last gained focus
  };
  std::map<std::string, Places> places_;
  std::uint64_t sequence_ = 0;
};

}  // namespace ql
