#include "clipboard/clipboard_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

class ClipboardCommands : public ::testing::Test {
 protected:
  std::string clip_mode() { return *app_.state().clip_mode.get(); }

  test::AppOnFakes fakes_;
  platform::fake::FakeClipboard& clipboard_ = fakes_.desktop.clipboard_fake;
  App& app_ = fakes_.app;
};

TEST_F(ClipboardCommands, SetClipModeStoresOnlyTheThreeModes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"off", "off"},         {"always", "always"},   {"double_c", "double_c"},
      {"OFF", "double_c"},    {"Always", "double_c"}, {"", "double_c"},
      {"double", "double_c"}, {" off", "double_c"},   {"never", "double_c"},
  };
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    ASSERT_TRUE(set_clip_mode(app_, "always").ok());
    ASSERT_EQ(set_clip_mode(app_, given).value(), json(nullptr));
    EXPECT_EQ(clip_mode(), stored);
  }
}

TEST_F(ClipboardCommands, ClipboardWatchSwitchesBetweenAlwaysAndOff) {
  ASSERT_TRUE(set_clipboard_watch(app_, false).ok());
  EXPECT_EQ(clip_mode(), "off");
  ASSERT_TRUE(set_clipboard_watch(app_, true).ok());
  EXPECT_EQ(clip_mode(), "always");
  ASSERT_TRUE(set_float_clip_watch(app_, true).ok());
  EXPECT_TRUE(app_.state().float_clip_watch.load());
  ASSERT_TRUE(set_float_clip_watch(app_, false).ok());
  EXPECT_FALSE(app_.state().float_clip_watch.load());
}

TEST_F(ClipboardCommands, CopyTextMarksTheTextAsOursAndWritesItUnchanged) {
  ASSERT_EQ(copy_text(app_, " two words ").value(), json(nullptr));
  EXPECT_EQ(clipboard_.text, " two words ");
  EXPECT_EQ(*app_.state().self_written_clip.get(), " two words ");
  ASSERT_TRUE(copy_text(app_, " two words ").ok());  // written again, a change again
  EXPECT_EQ(clipboard_.changes, 2u);
  ASSERT_TRUE(copy_text(app_, "").ok());
  EXPECT_EQ(clipboard_.text, "");
}

TEST_F(ClipboardCommands, CopyTextFailureKeepsTheNewOwnText) {
  clipboard_.write_failure = "no display";
  auto answer = copy_text(app_, "mine");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "写入剪贴板失败: no display");
  EXPECT_EQ(*app_.state().self_written_clip.get(), "mine");
}

TEST_F(ClipboardCommands, ReadClipboardGivesTheTextOrRefuses) {
  clipboard_.text = "held";
  EXPECT_EQ(read_clipboard(app_).value(), json("held"));
  clipboard_.text.reset();  // an image only
  auto answer = read_clipboard(app_);
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().message.empty());
}

TEST_F(ClipboardCommands, CopyImageInputs) {
  const std::string png = "\x89PNG\r\n\x1a\n rest of a png";
  const std::string jpeg = "\xff\xd8\xff\xe0 rest of a jpeg";
  struct Case {
    const char* name;
    std::string given;
    std::string answer_starts;  // empty: resolves with null
    std::string written;
  };
  const std::vector<Case> cases = {
      {"data URL of a PNG", "data:image/png;base64," + base64_encode(png), "", png},
      {"bare base64", base64_encode(png), "", png},
      {"PNG prefix, JPEG bytes: the format comes from the bytes",
       "data:image/png;base64," + base64_encode(jpeg), "", jpeg},
      {"a JPEG data URL keeps its prefix and fails base64",
       "data:image/jpeg;base64," + base64_encode(jpeg), "Base64 解码失败: ", ""},
      {"the prefix in capitals is not cut", "DATA:IMAGE/PNG;BASE64," + base64_encode(png),
       "Base64 解码失败: ", ""},
      {"only the prefix: empty bytes do not decode", "data:image/png;base64,",
       "图片解码失败: ", ""},
      {"broken padding", base64_encode(png).substr(1), "Base64 解码失败: ", ""},
      {"white space inside", " " + base64_encode(png), "Base64 解码失败: ", ""},
      {"no image", base64_encode("plain words"), "图片解码失败: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard_.image.reset();
    auto answer = copy_image(app_, c.given);
    if (c.answer_starts.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error().message;
      EXPECT_EQ(answer.value(), json(nullptr));
      EXPECT_EQ(clipboard_.image, c.written);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message.rfind(c.answer_starts, 0), 0u) << answer.error().message;
      EXPECT_GT(answer.error().message.size(), c.answer_starts.size());
      EXPECT_FALSE(clipboard_.image.has_value());
    }
  }
  EXPECT_EQ(*app_.state().self_written_clip.get(), "");
}

TEST_F(ClipboardCommands, CopyImageWriteFailureHasItsOwnText) {
  clipboard_.write_failure = "the clipboard refused";
  auto answer = copy_image(app_, base64_encode("\x89PNG\r\n\x1a\n"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "写入剪贴板图片失败: the clipboard refused");
}

}  // namespace
}  // namespace ql
