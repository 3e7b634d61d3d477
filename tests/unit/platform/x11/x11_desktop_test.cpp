// The X11 implementations of the desktop's interfaces against a real X server: a private
// Xvfb, started once for this test binary.
#include "platform/x11/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace ql::platform::x11 {
namespace {

// Xvfb on a display of its own choosing (it writes the number to the pipe once it listens).
class PrivateXServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new PrivateXServer);

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(X11Desktop, ClipboardTextGoesRoundAndEachWriteCountsAsAChange) {
  X11Desktop desktop;
  Clipboard& clipboard = desktop.clipboard();
  const auto before = clipboard.change_count();
  ASSERT_TRUE(clipboard.write_text("剪贴板 text"));
  EXPECT_EQ(clipboard.read_text(), std::optional<std::string>("剪贴板 text"));
  ASSERT_TRUE(clipboard.write_text("second"));
  pump();
  EXPECT_EQ(clipboard.read_text(), std::optional<std::string>("second"));
  EXPECT_GE(clipboard.change_count(), before + 2);
  auto refused = clipboard.write_image("not an image");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, ImageWriteError::Stage::decode);
}

// Runs `work` on a thread of its own while this thread plays GTK's loop (the clipboard's
// owner answers there), as the watcher and the captures do in the program.
template <typename F>
auto beside_the_loop(F work) {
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

TEST(X11Desktop, SelectionReaderSeesOwnerChangesAndReadsTextOfAnySize) {
  X11Desktop desktop;
  auto opened = desktop.open_selection_reader();
  ASSERT_TRUE(opened) << opened.error().message;
  SelectionReader& reader = *opened.value();
  const std::uint64_t before = reader.clipboard_changes();
  ASSERT_TRUE(desktop.clipboard().write_text("从剪贴板 read"));
  EXPECT_EQ(beside_the_loop([&] { return reader.clipboard_text(); }),
            std::optional<std::string>("从剪贴板 read"));
  EXPECT_GT(beside_the_loop([&] { return reader.clipboard_changes(); }), before);

  // Far above one request's size: the owner sends it in INCR pieces.
  std::string large;
  for (int i = 0; large.size() < 3u << 20; ++i) large += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(desktop.clipboard().write_text(large));
  EXPECT_EQ(beside_the_loop([&] { return reader.clipboard_text(); }), large);

  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  gtk_clipboard_set_text(primary, "selected here", -1);
  EXPECT_EQ(beside_the_loop([&] { return reader.selected_text(); }),
            std::optional<std::string>("selected here"));
  gtk_clipboard_clear(primary);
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
  GdkPixbuf* back = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(back), 3);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(back));
  g_object_unref(back);
}

TEST(X11Desktop, TheScreenHasAMonitorThePointerAndItsPixels) {
  X11Desktop desktop;
  Screen& screen = desktop.screen();
  const auto monitors = screen.monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(monitors[0].area, (ScreenRect{0, 0, 640, 480}));
  EXPECT_TRUE(screen.pointer().has_value());
  auto corner = screen.capture({10, 20, 4, 3});
  ASSERT_TRUE(corner) << corner.error().message;
  EXPECT_EQ(corner->width, 4);
  EXPECT_EQ(corner->height, 3);
  EXPECT_EQ(corner->rgb.size(), 4u * 3u * 3u);
  EXPECT_FALSE(screen.capture({630, 470, 20, 20})) << "an area outside the screen is refused";
  EXPECT_FALSE(screen.capture({0, 0, 0, 5}));
}

TEST(X11Desktop, KeysAreSentThroughXTestAndUnknownKeysRefused) {
  X11Desktop desktop;
  EXPECT_TRUE(desktop.keyboard().send(parse_shortcut("ctrl+c").value()));
  Shortcut nothing;
  nothing.key = "no such key";
  EXPECT_FALSE(desktop.keyboard().send(nothing));
}

TEST(X11Desktop, NoSecondInstanceRunsHere) {
  X11Desktop desktop;
  EXPECT_FALSE(desktop.window_system().bring_running_instance_to_front("岚栖 Quorlin"));
}

}  // namespace
}  // namespace ql::platform::x11
