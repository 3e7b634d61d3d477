#include "platform/x11/xcb_selection_reader.hpp"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ql::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A selection's owner gets this long to answer each step; a stuck owner must not stall a
// capture.
constexpr auto kAnswerTime = std::chrono::milliseconds(1000);
// And this long for the whole of a text. An owner that keeps answering, a byte at a time,
// just within each step's time would otherwise hold the watcher for as long as it likes, and
// every copy made meanwhile would go unseen. Megabytes from a busy owner take a fraction.
constexpr auto kTransferTime = std::chrono::milliseconds(3000);
// Far beyond any text worth translating; larger answers are dropped, not buffered.
constexpr std::size_t kMaxBytes = 8u << 20;
// Properties the answers arrive in, taken in turn, so that a late answer to a request that
// timed out is never taken for the answer to the next one.
constexpr std::array<const char*, 4> kPropertyNames = {"QL_SELECTION_0", "QL_SELECTION_1",
                                                       "QL_SELECTION_2", "QL_SELECTION_3"};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Latin-1 (the STRING target) as UTF-8.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class XcbSelectionReader final : public SelectionReader {
 public:
  XcbSelectionReader(xcb_connection_t* connection) : connection_(connection) {}
  XcbSelectionReader(const XcbSelectionReader&) = delete;
  XcbSelectionReader& operator=(const XcbSelectionReader&) = delete;

  Result<void> set_up() {
    xcb_connection_t* c = connection_.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return fail("the display has no screen");
    const xcb_screen_t* screen = screens.data;

    window_ = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    clipboard_ = intern("CLIPBOARD");
    utf8_string_ = intern("UTF8_STRING");
    incr_ = intern("INCR");
    for (std::size_t i = 0; i < kPropertyNames.size(); ++i)
      properties_[i] = intern(kPropertyNames[i]);
    if (!clipboard_ || !utf8_string_ || !incr_) return fail("the display refused the atoms");

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present) return fail("the display has no XFixes extension");
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) return fail("the display's XFixes extension does not answer");
    owner_event_ = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    xcb_xfixes_select_selection_input(c, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    return {};
  }

  std::uint64_t clipboard_changes() override {
    while (auto event = next_event(Clock::now())) {
    }
    return changes_;
  }

  std::optional<std::string> clipboard_text() override { return read_text(clipboard_); }
  std::optional<std::string> selected_text() override { return read_text(XCB_ATOM_PRIMARY); }

 private:
  xcb_atom_t intern(const char* name) {
    xcb_connection_t* c = connection_.get();
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The next event that is not an owner change (those are counted here) or an error (a
  // worker's failed request ends only that request), waiting until `deadline` at most.
  XcbReply<xcb_generic_event_t> next_event(Clock::time_point deadline) {
    xcb_connection_t* c = connection_.get();
    for (;;) {
      XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(c));
      if (!event) {
        if (xcb_connection_has_error(c)) return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd watched{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(left.count()));
        continue;
      }
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == 0) continue;
      if (type == owner_event_) {
        auto* owner = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event.get());
        if (owner->selection == clipboard_) ++changes_;
        continue;
      }
      return event;
    }
  }

  std::optional<std::string> read_text(xcb_atom_t selection) {
    bool refused = false;
    if (auto text = convert(selection, utf8_string_, refused)) return text;
    // Only an owner that has no such form is asked for the other: one that let the time run
    // out would only hold the reader for as long again.
    if (!refused) return std::nullopt;
    if (auto text = convert(selection, XCB_ATOM_STRING, refused)) return latin1_to_utf8(*text);
    return std::nullopt;
  }

  // One request for the selection in `target`; the answer's bytes. `refused` tells an owner
  // that has no such form from one that failed to answer.
  std::optional<std::string> convert(xcb_atom_t selection, xcb_atom_t target, bool& refused) {
    refused = false;
    xcb_connection_t* c = connection_.get();
    if (xcb_connection_has_error(c)) return std::nullopt;
    const xcb_atom_t property = properties_[next_property_++ % properties_.size()];
    xcb_delete_property(c, window_, property);
    xcb_convert_selection(c, window_, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const Clock::time_point started = Clock::now();
    const Clock::time_point transfer_end = started + kTransferTime;
    const Clock::time_point deadline = started + kAnswerTime;
    for (;;) {
      auto event = next_event(deadline);
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor != window_ || notify->selection != selection) continue;
      if (notify->property == XCB_ATOM_NONE) {  // no such form
        refused = true;
        return std::nullopt;
      }
      if (notify->property != property) continue;  // a late answer
      return take_property(property, transfer_end);
    }
  }

  // Reads and deletes the answer; an INCR answer arrives in pieces, each announced by a new
  // value of the property, the end by an empty one. Each piece must come within the step's
  // time, and the last one before `transfer_end`, however steadily the owner answers.
  std::optional<std::string> take_property(xcb_atom_t property, Clock::time_point transfer_end) {
    xcb_atom_t type = XCB_ATOM_NONE;
    auto first = read_whole(property, type);
    if (!first) return std::nullopt;
    if (type != incr_) return first;
    std::string text;
    for (;;) {
      auto event = next_event(std::min(Clock::now() + kAnswerTime, transfer_end));
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
      auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (changed->window != window_ || changed->atom != property ||
          changed->state != XCB_PROPERTY_NEW_VALUE)
        continue;
      auto piece = read_whole(property, type);
      if (!piece) return std::nullopt;
      if (piece->empty()) return text;
      if (text.size() + piece->size() > kMaxBytes) {
        xcb_delete_property(c(), window_, property);
        xcb_flush(c());
        return std::nullopt;
      }
      text += *piece;
    }
  }

  // The property's whole value (deleted once read), and its type.
  std::optional<std::string> read_whole(xcb_atom_t property, xcb_atom_t& type) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c(),
        xcb_get_property(c(), 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(kMaxBytes / 4)),
        nullptr));
    if (!reply || (reply->format != 8 && reply->type != incr_)) return std::nullopt;
    if (reply->bytes_after > 0) {  // over the cap: the rest was left, so drop it too
      xcb_delete_property(c(), window_, property);
      xcb_flush(c());
      return std::nullopt;
    }
    type = reply->type;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    xcb_flush(c());  // the deletion tells an INCR owner to send the next piece
    return std::string(data, data + length);
  }

  xcb_connection_t* c() const { return connection_.get(); }

  std::unique_ptr<xcb_connection_t, ConnectionCloser> connection_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE, utf8_string_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE;
  std::array<xcb_atom_t, kPropertyNames.size()> properties_{};
  std::size_t next_property_ = 0;
  std::uint8_t owner_event_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace

Result<std::unique_ptr<SelectionReader>> open_xcb_selection_reader() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return fail("the display cannot be reached");
  }
  auto reader = std::make_unique<XcbSelectionReader>(connection);
  QL_TRY(reader->set_up());
  return std::unique_ptr<SelectionReader>(std::move(reader));
}

}  // namespace ql::platform::x11
