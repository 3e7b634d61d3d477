/*
 * Sends synthetic keys and turns damage events into timestamps over one X connection. open checks
 * for both extensions and switches auto-repeat off; the destructor switches it on again. A window
 * has to be passed to watch before next_damage or wait_quiet can see it draw. Both consume events
 * from the same queue, so a drawing read by one call is gone for the next.
 */
#include "typing_probe.hpp"

#include <X11/extensions/XTest.h>

namespace ql::bench {
namespace {

// Xlib's default handler ends the process on a protocol error, for instance when a window has just
// vanished. This one lets the call fail and the run go on.
int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::unique_ptr<TypingProbe> TypingProbe::open(const std::string& display_name,
                                               std::string* error) {
  DisplayPtr display(XOpenDisplay(display_name.c_str()));
  if (!display) {
    *error = "cannot connect to " + display_name;
    return nullptr;
  }
  int damage_events = 0, damage_errors = 0;
  if (!XDamageQueryExtension(display.get(), &damage_events, &damage_errors)) {
    *error = "the X server has no Damage extension";
    return nullptr;
  }
  int test_events = 0, test_errors = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &test_events, &test_errors, &major, &minor)) {
    *error = "the X server has no XTest extension";
    return nullptr;
  }
  XSetErrorHandler(ignore_x_errors);
  // A press held while a slow page draws must not turn into repeated characters.
  XAutoRepeatOff(display.get());
  XSync(display.get(), False);
  return std::unique_ptr<TypingProbe>(new TypingProbe(std::move(display), damage_events));
}

TypingProbe::TypingProbe(DisplayPtr display, int damage_event_base)
    : display_(std::move(display)), damage_event_base_(damage_event_base) {}

TypingProbe::~TypingProbe() {
  for (const auto& [window, damage] : damages_) XDamageDestroy(display_.get(), damage);
  XAutoRepeatOn(display_.get());
  XSync(display_.get(), False);
}

void TypingProbe::watch(Window window) {
  // A second damage object would overwrite the first one's id, which could then no longer be
  // destroyed.
  if (damages_.count(window)) return;
  // This level reports only when the damage goes from empty to non-empty, so next_damage has to
  // empty it after each event.
  damages_[window] = XDamageCreate(display_.get(), window, XDamageReportNonEmpty);
  XSync(display_.get(), False);
}

void TypingProbe::move(Window window, int x, int y) {
  XMoveWindow(display_.get(), window, x, y);
  XSync(display_.get(), False);
}

bool TypingProbe::is_viewable(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_.get(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

void TypingProbe::focus(Window window) {
  XRaiseWindow(display_.get(), window);
  // The server refuses focus for a window that is not viewable, so the window must be shown first.
  XSetInputFocus(display_.get(), window, RevertToPointerRoot, CurrentTime);
  XSync(display_.get(), False);
}

KeyCode TypingProbe::code_of(KeySym keysym) {
  return XKeysymToKeycode(display_.get(), keysym);
}

void TypingProbe::press(KeySym keysym) {
  XTestFakeKeyEvent(display_.get(), code_of(keysym), True, CurrentTime);
  XFlush(display_.get());
}

void TypingProbe::release(KeySym keysym) {
  XTestFakeKeyEvent(display_.get(), code_of(keysym), False, CurrentTime);
  XFlush(display_.get());
}

void TypingProbe::chord(KeySym modifier, KeySym keysym) {
  press(modifier);
  press(keysym);
  release(keysym);
  release(modifier);
}

std::optional<Clock::time_point> TypingProbe::next_damage(Window window,
                                                          Clock::time_point deadline) {
  XEvent event{};
  while (bench::next_event(display_.get(), &event, deadline)) {
    if (event.type != damage_event_base_ + XDamageNotify) continue;
    // Taken before the requests below, so their cost stays out of the latency.
    const Clock::time_point at = Clock::now();
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // Emptied again, so the next drawing reports afresh.
    XDamageSubtract(display_.get(), notify.damage, None, None);
    XFlush(display_.get());
    if (notify.drawable == window) return at;
  }
  return std::nullopt;
}

bool TypingProbe::wait_quiet(Window window, Clock::duration quiet, Clock::time_point deadline) {
  for (;;) {
    // Each drawing restarts the spell. With 60 ms of quiet and 2 s allowed, a drawing at 1950 ms
    // would need quiet until 2010 ms, so the wait fails at once.
    const Clock::time_point quiet_end = Clock::now() + quiet;
    if (quiet_end > deadline) return false;
    if (!next_damage(window, quiet_end)) return true;
  }
}

}  // namespace ql::bench
