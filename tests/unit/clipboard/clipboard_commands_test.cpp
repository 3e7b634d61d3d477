/*
 * Calls the clipboard commands a page can use on a fake clipboard and checks their answers, the
 * clipboard's content and the state they leave behind. Setting a mode and copying text or an image
 * return their answer directly. Reading takes a Reply that is answered later, so those tests run
 * the main loop until it arrives. The tests also pin the Chinese messages a page gets when a
 * command fails.
 */
#include "clipboard/clipboard_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base64.hpp"
#include "support/app_on_fakes.hpp"
#include "support/main_context.hpp"

namespace ql {
namespace {

class ClipboardCommands : public ::testing::Test {
 protected:
  std::string clip_mode() { return *app_.state().clip_mode.get(); }

  // Declared before the two references, which bind to parts of it.
  test::AppOnFakes fakes_;
  platform::fake::FakeClipboard& clipboard_ = fakes_.desktop.clipboard_fake;
  App& app_ = fakes_.app;
};

// The match is exact: other capitals, a leading space or an empty string are not refused but
// stored as double_c, and the call still succeeds.
TEST_F(ClipboardCommands, SetClipModeStoresOnlyTheThreeModes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"off", "off"},         {"always", "always"},   {"double_c", "double_c"},
      {"OFF", "double_c"},    {"Always", "double_c"}, {"", "double_c"},
      {"double", "double_c"}, {" off", "double_c"},   {"never", "double_c"},
  };
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    // Starts each row from a mode other than the fallback, so finding double_c afterwards shows
    // that the call stored it.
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

// The text is written and marked with its spaces intact. Copying the same text twice writes twice,
// so the second call is not skipped as a repeat.
TEST_F(ClipboardCommands, CopyTextMarksTheTextAsOursAndWritesItUnchanged) {
  ASSERT_EQ(copy_text(app_, " two words ").value(), json(nullptr));
  EXPECT_EQ(clipboard_.text, " two words ");
  EXPECT_EQ(*app_.state().self_written_clip.get(), " two words ");
  ASSERT_TRUE(copy_text(app_, " two words ").ok());  // written again, a change again
  EXPECT_EQ(clipboard_.changes, 2u);
  ASSERT_TRUE(copy_text(app_, "").ok());
  EXPECT_EQ(clipboard_.text, "");
}

// A refused write does not undo the mark: the new text stays recorded as the program's own
// although the clipboard never took it.
TEST_F(ClipboardCommands, CopyTextFailureKeepsTheNewOwnText) {
  clipboard_.write_failure = "no display";
  auto answer = copy_text(app_, "mine");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "写入剪贴板失败: no display");
  EXPECT_EQ(*app_.state().self_written_clip.get(), "mine");
}

// What a page's read_clipboard call was answered with; empty while it waits.
struct ReadAnswer {
  std::optional<bool> ok;
  // JSON when the read succeeded, which is why a held text comes back in quotes, and a plain
  // message when it was refused.
  std::string payload;
};

TEST_F(ClipboardCommands, ReadClipboardGivesTheTextOrRefuses) {
  auto read = [&] {
    // Shared with the callback, so an answer that arrives after this lambda has returned still has
    // somewhere to go.
    auto answer = std::make_shared<ReadAnswer>();
    read_clipboard(app_, Reply([answer](bool ok, std::string payload) {
                     answer->ok = ok;
                     answer->payload = std::move(payload);
                   }));
    EXPECT_TRUE(test::pump_until([&] { return answer->ok.has_value(); }));
    return *answer;
  };
  clipboard_.text = "held";
  ReadAnswer held = read();
  EXPECT_EQ(held.ok, true);
  EXPECT_EQ(held.payload, "\"held\"");
  clipboard_.text.reset();  // an image only
  ReadAnswer none = read();
  EXPECT_EQ(none.ok, false);
  EXPECT_EQ(none.payload, "剪贴板中没有文本");
}

TEST_F(ClipboardCommands, ReadClipboardAnswersWhenTheOwnerDoesAndNeverHoldsTheLoop) {
  // Makes the fake keep the receiver of a read instead of calling it, like an owner that does not
  // respond.
  clipboard_.holds_reads = true;
  clipboard_.text = "late";
  const std::vector<std::pair<platform::ClipboardReadError, std::string>> refusals = {
      {platform::ClipboardReadError::no_answer, "读取剪贴板超时: 持有剪贴板的程序没有应答"},
      {platform::ClipboardReadError::no_display, "无法打开剪贴板: 没有显示连接"},
  };
  for (const auto& [error, text] : refusals) {
    SCOPED_TRACE(text);
    auto answer = std::make_shared<ReadAnswer>();
    Reply reply([answer](bool ok, std::string payload) {
      answer->ok = ok;
      answer->payload = std::move(payload);
    });
    read_clipboard(app_, reply);  // returns with the owner still silent
    test::pump_ready();
    ASSERT_EQ(clipboard_.held_reads.size(), 1u);
    EXPECT_FALSE(reply.answered());
    // Taken out of the list before it is called, and the list emptied, so that the next round
    // again finds exactly one held read.
    auto receive = std::move(clipboard_.held_reads.front());
    clipboard_.held_reads.clear();
    receive(error);
    ASSERT_TRUE(test::pump_until([&] { return answer->ok.has_value(); }));
    EXPECT_EQ(answer->ok, false);
    EXPECT_EQ(answer->payload, text);
  }
}

TEST_F(ClipboardCommands, CopyImageInputs) {
  // Just the eight signature bytes of a PNG followed by plain words. That is enough here because
  // the format is told from the first bytes; the picture itself is not decoded.
  const std::string png = "\x89PNG\r\n\x1a\n rest of a png";
  const std::string jpeg = "\xff\xd8\xff\xe0 rest of a jpeg";
  struct Case {
    const char* name;
    std::string given;
    std::string answer_starts;  // empty: resolves with null
    std::string written;
  };
  // The length limit is 64 << 20, or 67108864 characters, counted after the PNG prefix is cut.
  // Four more are refused by length before decoding. Exactly that many pass and decode to zero
  // bytes, which then fail as an image. Cutting the first character from the 32 of the PNG's
  // base64 leaves 31, no multiple of four. A prefix that is not cut fails because a colon is no
  // base64 character.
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
      {"base64 longer than an image may be is not decoded", std::string((64u << 20) + 4, 'A'),
       "Base64 解码失败: the text is 67108868 bytes long", ""},
      {"the prefix does not count towards the length",
       "data:image/png;base64," + std::string(64u << 20, 'A'), "图片解码失败: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so an image left by an earlier one cannot pass for this one's result,
    // and a failing row can show that it wrote nothing.
    clipboard_.image.reset();
    auto answer = copy_image(app_, c.given);
    if (c.answer_starts.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error().message;
      EXPECT_EQ(answer.value(), json(nullptr));
      EXPECT_EQ(clipboard_.image, c.written);
    } else {
      ASSERT_FALSE(answer.ok());
      // Searching backwards from position 0 can match only at the start, so this tests the prefix.
      // The next check wants a reason after it.
      EXPECT_EQ(answer.error().message.rfind(c.answer_starts, 0), 0u) << answer.error().message;
      EXPECT_GT(answer.error().message.size(), c.answer_starts.size());
      EXPECT_FALSE(clipboard_.image.has_value());
    }
  }
  // Copying images leaves the mark for the program's own text untouched.
  EXPECT_EQ(*app_.state().self_written_clip.get(), "");
}

TEST_F(ClipboardCommands, CopyImageWriteFailureHasItsOwnText) {
  clipboard_.write_failure = "the clipboard refused";
  // The bare signature gets past the format check, so the failure comes from the write.
  auto answer = copy_image(app_, base64_encode("\x89PNG\r\n\x1a\n"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "写入剪贴板图片失败: the clipboard refused");
}

}  // namespace
}  // namespace ql
