// The X11 implementations of the desktop's interfaces against a real X server: a private
// Xvfb, started once for this test binary.
#include "platform/x11/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ql::platform::x11 {
namespace {

// Xvfb on a display of its own choosing (it writes the number to the pipe once it listens).
class PrivateXServer : public ::testing::Environment {
 public:
  // Starts the server, learns its display number and only then initialises GTK, since the tests
  // use the default display.
  void SetUp() override {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(ready[0]);
      // The pipe's write end stays open across exec, so its number can be passed as an argument.
      const std::string fd = std::to_string(ready[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    // The number ends with a newline. If Xvfb cannot be run, the child exits, the last write end
    // closes and the read returns 0, leaving the number empty. That works only because the parent
    // has closed its own write end; otherwise the read would wait forever.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // DISPLAY has to be set by now, and WAYLAND_DISPLAY gone, because GTK chooses its display
    // here.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const kServer = ::testing::AddGlobalTestEnvironment(new PrivateXServer);

// Handles what is ready and returns without waiting for more.
void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

using TextRead = Result<std::string, ClipboardReadError>;

// Plays the loop until the clipboard's answer comes; counts the loop's turns meanwhile.
struct AnsweredRead {
  // Two levels: empty until the callback has run, then either the text or the reason why there is
  // none.
  std::optional<TextRead> answer;
  int turns = 0;
};
AnsweredRead read_text(Clipboard& clipboard) {
  AnsweredRead read;
  // The callback keeps a reference to a local variable. That holds because the function does not
  // return before the answer has come; if none came, the loop below would not end.
  clipboard.request_text([&read](TextRead text) { read.answer = std::move(text); });
  while (!read.answer) {
    g_main_context_iteration(nullptr, TRUE);
    ++read.turns;
  }
  return read;
}
// No answer and an answer with an error both become nullopt; a test that has to tell them apart
// looks at the answer itself.
std::optional<std::string> text_of(const AnsweredRead& read) {
  if (!read.answer || !*read.answer) return std::nullopt;
  return read.answer->value();
}

// Another program that takes a selection (the clipboard, or the clipboard manager's) and then
// never answers a request for it.
class SilentOwner {
 public:
  // On any failure owns_ stays false, so a test has to check owns() before it relies on the
  // selection being taken.
  explicit SilentOwner(const std::string& selection = "CLIPBOARD")
      : connection_(xcb_connect(nullptr, nullptr)) {
    // xcb_connect returns an object even when it fails, and that object still has to be
    // disconnected, which the destructor does in either case.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    // The window is never mapped; it is there because a selection is owned by a window.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_intern_atom_reply_t* clipboard = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(selection.size()),
                        selection.c_str()),
        nullptr);
    if (!clipboard) return;
    xcb_set_selection_owner(connection_, window, clipboard->atom, XCB_CURRENT_TIME);
    // Setting the owner brings no reply. Asking for it sends the queued request and waits for the
    // server, so the answer shows whether the selection was really taken. After this nobody reads
    // the connection, and requests stay unanswered.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard->atom), nullptr);
    owns_ = owner && owner->owner == window;
    std::free(owner);
    std::free(clipboard);
  }
  ~SilentOwner() { xcb_disconnect(connection_); }
  SilentOwner(const SilentOwner&) = delete;
  SilentOwner& operator=(const SilentOwner&) = delete;
  bool owns() const { return owns_; }

 private:
  xcb_connection_t* connection_;
  bool owns_ = false;
};

// Creates the atom if the server does not know it yet, and gives XCB_ATOM_NONE if the request
// fails. The reply belongs to the caller; free() accepts a null one.
xcb_atom_t intern_atom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Another program that owns the clipboard and answers every request with an INCR transfer
// of `pieces` one-byte pieces, each `gap` after the requestor took the one before: always
// within a step's time, never done in a reasonable one. It serves on a thread of its own.
class DribblingOwner {
 public:
  DribblingOwner(int pieces, std::chrono::milliseconds gap)
      : connection_(xcb_connect(nullptr, nullptr)), pieces_(pieces), gap_(gap) {
    // Leaving here starts no thread, which is why the destructor asks whether there is one to
    // join.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    incr_ = intern_atom(connection_, "INCR");
    const xcb_atom_t clipboard = intern_atom(connection_, "CLIPBOARD");
    xcb_set_selection_owner(connection_, window_, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard), nullptr);
    owns_ = owner && owner->owner == window_;
    std::free(owner);
    // Started last: the thread reads window_, incr_ and the connection, and whatever was written
    // before its start is visible to it without a lock.
    server_ = std::thread([this] { serve(); });
  }
  ~DribblingOwner() {
    // The order matters: the thread uses the connection until it is joined, so disconnecting comes
    // last. Its poll wakes at least every 20 ms and then sees the flag.
    stop_ = true;
    if (server_.joinable()) server_.join();
    xcb_disconnect(connection_);
  }
  DribblingOwner(const DribblingOwner&) = delete;
  DribblingOwner& operator=(const DribblingOwner&) = delete;
  bool owns() const { return owns_; }
  int pieces_sent() const { return sent_; }

 private:
  using Clock = std::chrono::steady_clock;

  // The INCR exchange: the owner puts a size under the type INCR in the requestor's property and
  // notifies it. The requestor deletes the property to ask for a piece, the owner writes one, and
  // so on until an empty piece ends the transfer.
  void serve() {
    // One transfer at a time; a new request replaces the running one. `taken` means the requestor
    // has deleted the property and waits for a piece, which may go out from `next` on.
    struct Transfer {
      xcb_window_t requestor = 0;
      xcb_atom_t property = 0, type = 0;
      bool active = false, taken = false;
      Clock::time_point next;
    } t;
    while (!stop_ && !xcb_connection_has_error(connection_)) {
      pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&watched, 1, 20);
      // All queued events are taken before the next poll: xcb may already have read them from the
      // socket, and poll would not report those.
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events that another client sent, so it is masked off before
        // comparing.
        const std::uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_REQUEST) {
          auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
          // The requested target is kept as the type under which the pieces are written later.
          t = Transfer{request->requestor, request->property, request->target, true, false, {}};
          const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
          // The server reports property changes only to clients that asked for them on that
          // window. Asking has to come before the property is written, or a quick deletion could
          // be missed and the transfer would stand still.
          xcb_change_window_attributes(connection_, t.requestor, XCB_CW_EVENT_MASK, &watch);
          const std::uint32_t size = static_cast<std::uint32_t>(pieces_);
          // The value is the size announced for the data: one byte per piece, so the number of
          // pieces.
          xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, incr_,
                              32, 1, &size);
          xcb_selection_notify_event_t notify{};
          notify.response_type = XCB_SELECTION_NOTIFY;
          // The reply repeats the request's fields so that the requestor can match it. A property
          // that is not None says the conversion was done, so the notice goes out after the
          // property is written.
          notify.time = request->time;
          notify.requestor = request->requestor;
          notify.selection = request->selection;
          notify.target = request->target;
          notify.property = request->property;
          xcb_send_event(connection_, 0, t.requestor, XCB_EVENT_MASK_NO_EVENT,
                         reinterpret_cast<const char*>(&notify));
          xcb_flush(connection_);
        } else if (kind == XCB_PROPERTY_NOTIFY) {
          auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
          // The owner's own writes cause events on the same property; only a deletion means that
          // the requestor has taken the piece.
          if (t.active && changed->window == t.requestor && changed->atom == t.property &&
              changed->state == XCB_PROPERTY_DELETE) {
            t.taken = true;
            // The gap runs from the moment the deletion is seen, not from the last write.
            t.next = Clock::now() + gap_;
          }
        }
        std::free(event);
      }
      if (t.active && t.taken && Clock::now() >= t.next) {
        t.taken = false;
        // With ten pieces, sent_ goes from 0 to 10 while single bytes are written; the following
        // write is empty and ends the transfer.
        const bool last = sent_ == pieces_;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                            last ? 0 : 1, "a");
        xcb_flush(connection_);
        if (last)
          t.active = false;
        else
          ++sent_;
      }
    }
  }

  xcb_connection_t* connection_;
  const int pieces_;
  const std::chrono::milliseconds gap_;
  xcb_window_t window_ = 0;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  bool owns_ = false;
  // This flag and the counter below are used by both threads while the server runs, hence atomic;
  // the other members are set before it starts.
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread server_;
};

TEST(X11Desktop, ClipboardTextGoesRoundAndEachWriteCountsAsAChange) {
  X11Desktop desktop;
  Clipboard& clipboard = desktop.clipboard();
  // Only the difference counts, and the test asks for at least two more changes, so additional
  // ones do no harm.
  const auto before = clipboard.change_count();
  ASSERT_TRUE(clipboard.write_text("剪贴板 text"));
  EXPECT_EQ(text_of(read_text(clipboard)), std::optional<std::string>("剪贴板 text"));
  ASSERT_TRUE(clipboard.write_text("second"));
  pump();
  EXPECT_EQ(text_of(read_text(clipboard)), std::optional<std::string>("second"));
  EXPECT_GE(clipboard.change_count(), before + 2);
  auto refused = clipboard.write_image("not an image");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, ImageWriteError::Stage::decode);
}

// Runs `work` on a thread of its own while this thread plays GTK's loop (the clipboard's
// owner answers there), as the watcher and the captures do in the program.
template <typename F>
auto beside_the_loop(F work) {
  // The loop below polls without blocking: the worker does not wake the main context when it
  // finishes, so a blocking turn could sleep past the end. The result type needs a default
  // constructor, and the result is read only after the join.
  std::atomic<bool> done{false};
  decltype(work()) result;
  std::thread worker([&] {
    result = work();
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE);
  worker.join();
  return result;
}

TEST(X11Desktop, ASilentClipboardOwnerEndsTheReadInTimeWhileTheLoopGoesOn) {
  X11Desktop desktop;
  Clipboard& clipboard = desktop.clipboard();
  ASSERT_TRUE(clipboard.write_text("ours until the other program takes it"));
  pump();
  SilentOwner owner;
  ASSERT_TRUE(owner.owns());
  // The loop turns while it waits (a busy main context, as in the program).
  const guint ticker = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The owner never replies, so this returns only when the clipboard gives up by itself; a read
  // without a time limit would hang the test here.
  const AnsweredRead read = read_text(clipboard);
  g_source_remove(ticker);
  ASSERT_TRUE(read.answer.has_value());
  ASSERT_FALSE(*read.answer);
  EXPECT_EQ(read.answer->error(), ClipboardReadError::no_answer);
  // The ticker fires every 10 ms, so more than ten turns show that the wait leaves the loop
  // running instead of blocking it.
  EXPECT_GT(read.turns, 10);
}

// Handing the clipboard to a manager waits on the manager's answer: that happens at the way
// out, never inside a write, even with a manager that never answers.
TEST(X11Desktop, WritesWaitOnNoClipboardManager) {
  X11Desktop desktop;
  SilentOwner manager("CLIPBOARD_MANAGER");
  ASSERT_TRUE(manager.owns());
  pump();
  struct Seen {
    bool writing = false;
    bool loop_ran_inside_a_write = false;
  } seen;
  // Raises the flag only for the duration of one write, so a turn of the loop between two writes
  // is not held against them.
  auto watch = [&](auto write) {
    seen.writing = true;
    write();
    seen.writing = false;
  };
  // With an interval of 0 the timer is ready on every turn, so if a write ran the loop while
  // waiting for the manager, the callback would notice it.
  const guint ticker = g_timeout_add(
      0,
      [](gpointer self) -> gboolean {
        auto* flags = static_cast<Seen*>(self);
        if (flags->writing) flags->loop_ran_inside_a_write = true;
        return G_SOURCE_CONTINUE;
      },
      &seen);
  watch([&] { ASSERT_TRUE(desktop.clipboard().write_text("kept for the manager")); });
  GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(source);
  // Copied with its size, since PNG data holds zero bytes, and before the buffer is freed.
  const std::string png(buffer, size);
  g_free(buffer);
  watch([&] { ASSERT_TRUE(desktop.clipboard().write_image(png)); });
  // Removed before the function ends, because the timer holds a pointer to a local variable.
  g_source_remove(ticker);
  EXPECT_FALSE(seen.loop_ran_inside_a_write);
  pump();
}

TEST(X11Desktop, AClipboardWithNoTextIsToldApart) {
  X11Desktop desktop;
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
  gdk_pixbuf_fill(image, 0x11223344);
  // The clipboard has an owner that answers but offers only image formats. That has to be reported
  // as no_text, not as the no_answer of a silent owner.
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
  g_object_unref(image);
  pump();
  const AnsweredRead read = read_text(desktop.clipboard());
  ASSERT_TRUE(read.answer.has_value());
  ASSERT_FALSE(*read.answer);
  EXPECT_EQ(read.answer->error(), ClipboardReadError::no_text);
}

TEST(X11Desktop, SelectionReaderSeesOwnerChangesAndReadsTextOfAnySize) {
  X11Desktop desktop;
  auto opened = desktop.open_selection_reader();
  ASSERT_TRUE(opened) << opened.error().message;
  // Refers into `opened`, which therefore has to outlive every use of the reader.
  SelectionReader& reader = *opened.value();
  const std::uint64_t before = reader.clipboard_changes();
  ASSERT_TRUE(desktop.clipboard().write_text("从剪贴板 read"));
  // This process owns the clipboard, so its GTK loop has to answer the reader's request. Reading
  // on this thread would keep the loop from turning, and no answer could come.
  EXPECT_EQ(beside_the_loop([&] { return reader.clipboard_text(); }),
            std::optional<std::string>("从剪贴板 read"));
  EXPECT_GT(beside_the_loop([&] { return reader.clipboard_changes(); }), before);

  // Far above one request's size: the owner sends it in INCR pieces.
  std::string large;
  // The shift binds tighter than the comparison: lines are added until the text has at least 3 x
  // 1048576 = 3145728 bytes.
  for (int i = 0; large.size() < 3u << 20; ++i) large += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(desktop.clipboard().write_text(large));
  EXPECT_EQ(beside_the_loop([&] { return reader.clipboard_text(); }), large);

  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  gtk_clipboard_set_text(primary, "selected here", -1);
  EXPECT_EQ(beside_the_loop([&] { return reader.selected_text(); }),
            std::optional<std::string>("selected here"));
  gtk_clipboard_clear(primary);
  // Once cleared, the primary selection has no text to give, which is nullopt and not an empty
  // string.
  EXPECT_EQ(beside_the_loop([&] { return reader.selected_text(); }), std::nullopt);
}

TEST(X11Desktop, ImagesOfAnyFormatGoOnTheClipboard) {
  X11Desktop desktop;
  // A JPEG (no alpha channel): the format is told by the bytes.
  GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(source, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &buffer, &size, "jpeg", nullptr, nullptr));
  const std::string jpeg(buffer, size);
  g_free(buffer);
  g_object_unref(source);
  auto written = desktop.clipboard().write_image(jpeg);
  EXPECT_TRUE(written) << written.error().message;
  pump();
  // Runs the loop itself while waiting, so this process can answer its own request. The caller
  // owns the image returned.
  GdkPixbuf* back = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(back), 3);
  // The JPEG had no alpha channel, yet the image comes back with one.
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(back));
  g_object_unref(back);
}

// Most significant byte first, the order PNG uses: 640 is 0x280 and becomes 00 00 02 80.
std::string be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The chunk's length, type, data and CRC, as a PNG file holds it.
std::string png_chunk(const std::string& type, const std::string& data) {
  // The checksum covers the type and the data but not the length. It starts with all bits set and
  // is inverted at the end. The subtraction in the inner loop gives all ones when the low bit is
  // set and 0 otherwise, which applies the polynomial without a branch.
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : type + data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(~crc);
}

// A few dozen bytes whose header declares width x height RGBA pixels; the pixel data is a
// zlib stream of nothing (a decoder reads the header when the first data chunk comes).
std::string declared_png(std::uint32_t width, std::uint32_t height) {
  // The lengths are given explicitly because the pieces hold zero bytes, at which a plain C string
  // would end. After width and height the header says 8 bits per channel and colour type 6, RGBA.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         png_chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5)) +
         png_chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8));
}

TEST(X11Desktop, AnImageDeclaringTooManyPixelsIsRefusedBeforeItsPixelsAreAllocated) {
  X11Desktop desktop;
  struct Case {
    std::uint32_t width, height;
    const char* refusal;  // nullptr: written; empty: refused with the decoder's own text
  };
  // The limit is 8192 x 8192 = 67108864 pixels. The first case is one column wider, 67117056, and
  // so just above it; the last has 307200.
  const std::vector<Case> cases = {
      {8193, 8192, "the image is 8193 x 8192 pixels, more than the 67108864 allowed"},
      {30000, 30000, "the image is 30000 x 30000 pixels, more than the 67108864 allowed"},
      {1u << 30, 1u << 30, ""},  // beyond what PNG allows: the decoder refuses it itself
      {640, 480, nullptr},       // allowed: the decoder makes what it can of the empty data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    auto written = desktop.clipboard().write_image(declared_png(c.width, c.height));
    if (!c.refusal) {
      EXPECT_TRUE(written) << written.error().message;
      continue;
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().stage, ImageWriteError::Stage::decode);
    if (*c.refusal) {
      EXPECT_EQ(written.error().message, c.refusal);
    } else {
      // The words "more than" belong to the limit's own message, so their absence shows that the
      // decoder refused the image first.
      EXPECT_EQ(written.error().message.find("more than"), std::string::npos)
          << written.error().message;
    }
  }
  // Any format: a JPEG whose frame header says 20000 x 20000.
  GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(source, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(source, &buffer, &size, "jpeg", nullptr, nullptr));
  std::string jpeg(buffer, size);
  g_free(buffer);
  g_object_unref(source);
  const std::size_t frame = jpeg.find("\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  // In the frame header the two marker bytes are followed by two of length and one of precision,
  // so height and width start at offset 5, two bytes each. 0x4e20 is 20000.
  jpeg.replace(frame + 5, 4, std::string("\x4e\x20\x4e\x20", 4));
  auto refused = desktop.clipboard().write_image(jpeg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the image is 20000 x 20000 pixels, more than the 67108864 allowed");
  pump();
}

TEST(X11Desktop, TheScreenHasAMonitorThePointerAndItsPixels) {
  X11Desktop desktop;
  Screen& screen = desktop.screen();
  const auto monitors = screen.monitors();
  ASSERT_FALSE(monitors.empty());
  // The size is the one given to Xvfb in SetUp; changing it there changes this and the areas
  // captured below.
  EXPECT_EQ(monitors[0].area, (ScreenRect{0, 0, 640, 480}));
  EXPECT_TRUE(screen.pointer().has_value());
  auto corner = screen.capture({10, 20, 4, 3});
  ASSERT_TRUE(corner) << corner.error().message;
  EXPECT_EQ(corner->width, 4);
  EXPECT_EQ(corner->height, 3);
  // Three bytes per pixel with no padding at the end of a row: 4 x 3 x 3 = 36.
  EXPECT_EQ(corner->rgb.size(), 4u * 3u * 3u);
  // The area starts inside but ends at 650 x 490 on a screen of 640 x 480; it is refused as a
  // whole, not cut to fit. An area of zero width is refused too.
  EXPECT_FALSE(screen.capture({630, 470, 20, 20})) << "an area outside the screen is refused";
  EXPECT_FALSE(screen.capture({0, 0, 0, 5}));
}

TEST(X11Desktop, KeysAreSentThroughXTestAndUnknownKeysRefused) {
  X11Desktop desktop;
  EXPECT_TRUE(desktop.keyboard().send(parse_shortcut("ctrl+c").value()));
  Shortcut nothing;
  // parse_shortcut is passed by, so the unknown name reaches the keyboard and has to be refused
  // there.
  nothing.key = "no such key";
  EXPECT_FALSE(desktop.keyboard().send(nothing));
}

TEST(X11Desktop, NoSecondInstanceRunsHere) {
  X11Desktop desktop;
  EXPECT_FALSE(desktop.window_system().bring_running_instance_to_front("岚栖 Quorlin"));
}

// An owner that sends a byte every 0.9 s answers each step in time, and would take 9 s for
// ten bytes: the read gives up on the whole transfer well before, and the next change of the
// clipboard is read as usual.
TEST(X11Desktop, SelectionReaderGivesAWholeTransferOneTimeBound) {
  X11Desktop desktop;
  auto opened = desktop.open_selection_reader();
  ASSERT_TRUE(opened) << opened.error().message;
  SelectionReader& reader = *opened.value();
  {
    DribblingOwner owner(10, std::chrono::milliseconds(900));
    ASSERT_TRUE(owner.owns());
    // Called on this thread without the loop, unlike the read further down: this owner serves from
    // its own thread and needs nothing from GTK.
    EXPECT_EQ(reader.clipboard_text(), std::nullopt);
    EXPECT_GT(owner.pieces_sent(), 0) << "the owner answered with pieces";
    // Ten would mean that the reader had waited for all the data; fewer, but more than none, means
    // it gave up in the middle of a transfer.
    EXPECT_LT(owner.pieces_sent(), 10);
  }
  // The slow owner is gone with its block, and its connection with it. The same reader is used
  // again, so anything left over from the abandoned transfer would show in the next read.
  ASSERT_TRUE(desktop.clipboard().write_text("copied after it"));
  EXPECT_EQ(beside_the_loop([&] { return reader.clipboard_text(); }),
            std::optional<std::string>("copied after it"));
}

}  // namespace
}  // namespace ql::platform::x11
