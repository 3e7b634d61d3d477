#pragma once
// The typing benchmark's hands and eyes on the X server: key presses sent through XTest, and
// the X Damage extension telling when a window's pixels next change. Both go over one
// connection, so a damage event read after a press was drawn after the server handled it.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "child_process.hpp"
#include "x_server.hpp"

namespace ql::bench {

class TypingProbe {
 public:
  static std::unique_ptr<TypingProbe> open(const std::string& display_name, std::string* error);
  ~TypingProbe();
  TypingProbe(const TypingProbe&) = delete;
  TypingProbe& operator=(const TypingProbe&) = delete;

  // Starts reporting damage of `window` (a top-level window and what is drawn into it).
  void watch(Window window);

  void move(Window window, int x, int y);
  bool is_viewable(Window window);
  void focus(Window window);

  // Key events as a keyboard makes them; `keysym` must be on the server's keymap.
  void press(KeySym keysym);
  void release(KeySym keysym);
  // Press and release of `keysym` while `modifier` (a modifier's keysym) is held.
  void chord(KeySym modifier, KeySym keysym);

  // When `window` next showed new pixels, or nullopt at the deadline. Damage of other watched
  // windows is read and dropped.
  std::optional<Clock::time_point> next_damage(Window window, Clock::time_point deadline);

  // Waits until `window` has drawn nothing for `quiet`; false if it was still drawing at the
  // deadline.
  bool wait_quiet(Window window, Clock::duration quiet, Clock::time_point deadline);

 private:
  TypingProbe(DisplayPtr display, int damage_event_base);
  KeyCode code_of(KeySym keysym);

  DisplayPtr display_;
  int damage_event_base_;
  std::map<Window, Damage> damages_;
};

}  // namespace ql::bench
