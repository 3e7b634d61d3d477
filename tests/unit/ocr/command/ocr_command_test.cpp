/*
 * Follows an ocr_image request from its JSON argument to its JSON answer, working outwards:
 * reading the payload and its base64, then ocr_image_job with stub or real engines, then the
 * command itself run on an App with a fake desktop and a loopback HTTP server. The job is handed
 * an OcrEngines value of callables (decode, local reading, fall-back), which lets a test count the
 * calls and compare what each engine received. Job tests with real engines build them in this
 * process around one shared cell, while the command fixture loads the module file. Replies of the
 * command arrive through the GLib main context, so the fixture has to keep iterating it until the
 * reply closure has run.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/base64.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/command/ocr_engines.hpp"
#include "ocr/command/ocr_image_source.hpp"
#include "ocr/command/ocr_module.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/module/module_engines.hpp"
#include "ocr_test_support.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "text_image.hpp"
#include "written_images.hpp"

namespace ql {
namespace {
namespace fs = std::filesystem;

// The array form is positional (data, url, path) and must have exactly three elements, while the
// object form may leave members out, set them to null or carry unknown keys. Error texts are
// compared whole, so a change of wording in the reader fails here.
TEST(OcrImagePayload, ReaderAcceptsObjectsAndTriplesOnly) {
  struct Case {
    json value;
    // Optional rather than plain strings, so that a member that is absent or null is told apart
    // from one that is an empty string.
    std::optional<std::string> data, url, path;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {json::object(), {}, {}, {}, ""},
      {json{{"data", nullptr}, {"path", "/p"}, {"other", 1}}, {}, {}, "/p", ""},
      {json{{"data", "d"}, {"url", "u"}, {"path", "p"}}, "d", "u", "p", ""},
      {json::array({nullptr, nullptr, "/p"}), {}, {}, "/p", ""},
      {json::array({"d", "u", nullptr}), "d", "u", {}, ""},
      {json{{"data", 5}}, {}, {}, {}, "invalid type: integer `5`, expected a string"},
      {json{{"url", json::object()}}, {}, {}, {}, "invalid type: map, expected a string"},
      {json::array({nullptr, true, nullptr}),
       {},
       {},
       {},
       "invalid type: boolean `true`, expected a string"},
      {json::array({nullptr, "u"}),
       {},
       {},
       {},
       "invalid length 2, expected struct OcrImagePayload with 3 elements"},
      {json::array(),
       {},
       {},
       {},
       "invalid length 0, expected struct OcrImagePayload with 3 elements"},
      {json::array({nullptr, nullptr, nullptr, nullptr}),
       {},
       {},
       {},
       "invalid length 4, expected fewer elements in array"},
      {json("text"), {}, {}, {}, "invalid type: string \"text\", expected struct OcrImagePayload"},
      {json(nullptr), {}, {}, {}, "invalid type: null, expected struct OcrImagePayload"},
      {json(3), {}, {}, {}, "invalid type: integer `3`, expected struct OcrImagePayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto payload = read_ocr_image_payload(c.value);
    // A refused payload holds no value, so the member checks below must be skipped for it. An
    // ASSERT that fails leaves the whole test, and the rows after it are not tried.
    if (!c.error.empty()) {
      ASSERT_FALSE(payload);
      EXPECT_EQ(payload.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_EQ(payload->data, c.data);
    EXPECT_EQ(payload->url, c.url);
    EXPECT_EQ(payload->path, c.path);
  }
}

// Decoding is strict inside the text and lenient around it: white space at both ends, the
// ideographic space U+3000 included, is dropped, but a newline in the middle is an error.
TEST(OcrImagePayload, DataUrlsAndBareBase64) {
  EXPECT_EQ(decode_image_data("data:image/jpeg;base64,aGVsbG8=").value(), "hello");
  // What follows the last "base64," is decoded. Cutting at the first one would leave
  // "AAAA,base64,aGk=", whose comma is not in the alphabet.
  EXPECT_EQ(decode_image_data("base64,AAAA,base64,aGk=").value(), "hi");
  EXPECT_EQ(decode_image_data(" \u3000aGk=\n").value(), "hi");
  EXPECT_EQ(decode_image_data("").value(), "");
  // Padding must be present, at the end and of the right length. "aGl=" fails for its spare bits:
  // k is 36 (100100), whose two low bits are zero as "hi" needs, but l is 37 (100101).
  for (const char* bad :
       {"aGVs\nbG8=", "aGk", "aG=k", "aGl=", "a*k=", "aGk==", "====", "aGk=aGk="}) {
    auto bytes = decode_image_data(bad);
    ASSERT_FALSE(bytes) << bad;
    // rfind with start 0 can match at the very beginning alone, which makes it a test for the
    // prefix; what the decoder adds after it is left open.
    EXPECT_EQ(bytes.error().message.rfind("图片 base64 解码失败：", 0), 0u)
        << bytes.error().message;
  }
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  // The length 4 is passed because the first byte is NUL, at which a plain C string would end. The
  // bytes above 0x7F show that signed char does no harm on the way.
  EXPECT_EQ(base64_decode(base64_encode(std::string("\0\xff\x10\x80", 4))).value(),
            std::string("\0\xff\x10\x80", 4));
}

// Covers the choice between the two engines. A local text that is blank counts as no result, just
// like a failure, and once the fall-back has run its outcome decides the answer: with a blank
// local text and a fall-back failing with "F", the error is "F".
TEST(OcrImageJob, LocalTextWinsAndFailuresFallBack) {
  struct Case {
    const char* name;
    Result<OcrDetail> local;
    Result<std::string> fallback;
    std::string log;  // the fall-back line, or "" when it is not reached
    json answer;
  };
  // Fills in fullText alone, which is the member that the job's outcome is checked against here.
  const auto detail = [](std::string text) {
    OcrDetail d;
    d.fullText = std::move(text);
    return Result<OcrDetail>(d);
  };
  const Case cases[] = {
      {"local_text_untrimmed", detail(" 本地\n"), Result<std::string>(fail("unused")), "",
       json{{"text", "本地"}}},
      {"local_fails", Result<OcrDetail>(fail("E")), Result<std::string>(std::string("系统")),
       "rapidocr 无结果/失败 → 回退 WinOCR：E", json{{"text", "系统"}}},
      {"local_blank", detail(" \n "), Result<std::string>(fail("F")),
       "rapidocr 返回空文本 → 回退 WinOCR", json{{"error", "F"}}},
      {"nothing_found", detail(""), Result<std::string>(std::string(" \t")),
       "rapidocr 返回空文本 → 回退 WinOCR",
       json{{"error", "图片中未识别到文字，试试清晰度更高的图"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fallback_calls = 0;
    // Decodes nothing: the image carries the bytes it was given and empty other members, so the
    // two engine stubs can check that "img" reaches them unchanged.
    const OcrEngines engines{[](std::string_view bytes) {
                               return OcrImage{bytes, {}, {}};
                             },
                             [&](const OcrImage& image, Lane lane) {
                               EXPECT_EQ(image.bytes, "img");
                               EXPECT_EQ(lane, Lane::queued) << "behind any screenshot";
                               return c.local;
                             },
                             [&](const OcrImage& image) {
                               EXPECT_EQ(image.bytes, "img");
                               ++fallback_calls;
                               return c.fallback;
                             }};
    // Set up before the job runs, so that the fall-back line it logs can be seen by lines().
    test::LogWatch log;
    const auto outcome = ocr_image_job("img", engines);
    // The expected log line doubles as the flag for the fall-back: where it is empty, the second
    // engine must not be called at all.
    EXPECT_EQ(fallback_calls, c.log.empty() ? 0 : 1);
    EXPECT_EQ(log.lines(),
              c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    EXPECT_EQ(ocr_image_answer(outcome), c.answer);
    // Trimming belongs to ocr_image_answer and not to the job: the outcome still holds " 本地\n"
    // while the answer says "本地".
    if (std::string(c.name) == "local_text_untrimmed") {
      EXPECT_EQ(outcome.value(), " 本地\n");
    }
  }
}

// The engines of the module, made in this process, with the engine every test here shares.
OcrEngines engines_in_process() {
  // The aliasing constructor with an empty owner gives a shared_ptr that points at the cell
  // without owning it, so dropping the last copy deletes nothing. The cell has to outlive the
  // engines for that reason.
  std::shared_ptr<OcrEngineCell> shared(std::shared_ptr<void>(), &test::shared_engine_cell());
  return module_ocr_engines(ocr_setup(Environment::of_process()), shared);
}

// The rendered text must come back exactly, Chinese characters and the space included. The test
// does not tell which engine read it, as the job falls back by itself.
TEST(OcrImageJob, RealEnginesReadARenderedImage) {
  const auto image = test::render_lines({"识别结果 OK"}, 26);
  auto text = ocr_image_job(image.png, engines_in_process());
  ASSERT_TRUE(text) << text.error().message;
  const json expected{{"text", "识别结果 OK"}};
  EXPECT_EQ(ocr_image_answer(text), expected);
}

// Decoding a large image costs as much as reading it: the fall-back reads the very pixels
// the local engine was given, not a second decoding of the bytes.
TEST(OcrImageJob, BothEnginesReadThePixelsDecodedOnce) {
  const auto image = test::render_lines({"once"}, 20);
  const OcrEngines real = engines_in_process();
  int decodings = 0;
  const uchar* local_pixels = nullptr;
  const uchar* fallback_pixels = nullptr;
  // The real decoder does the work and is counted; the two engines are stubs that note the address
  // of the pixels they see. The addresses are compared and not read through, so they may be kept
  // after each stub has returned.
  const OcrEngines engines{[&](std::string_view bytes) {
                             ++decodings;
                             return real.decode(bytes);
                           },
                           [&](const OcrImage& i, Lane) -> Result<OcrDetail> {
                             auto decoded = decoded_image(i);
                             // EXPECT rather than ASSERT, because a fatal assertion returns void
                             // and this lambda returns a Result.
                             EXPECT_TRUE(decoded.rgb.ok());
                             if (decoded.rgb) local_pixels = decoded.rgb->data;
                             // The failure is what sends the job on to the fall-back; a text here
                             // would end it with one engine having seen the image.
                             return fail("none");
                           },
                           [&](const OcrImage& i) -> Result<std::string> {
                             auto decoded = decoded_image(i);
                             if (decoded.rgb) fallback_pixels = decoded.rgb->data;
                             return std::string("ok");
                           }};
  ASSERT_TRUE(ocr_image_job(image.png, engines).ok());
  EXPECT_EQ(decodings, 1);
  // Needed before the comparison: if neither stub had got pixels, two null pointers would be equal
  // and the test would pass.
  ASSERT_NE(local_pixels, nullptr);
  EXPECT_EQ(fallback_pixels, local_pixels);
}

// The formats that Leptonica does not read reach both engines as well: the local one reads
// their text, and so does Tesseract from the same pixels (in its one-pass line reading: the
// fall-back's variants take a minute on a busy machine, and read whatever the decoder gave).
TEST(OcrImageJob, BothEnginesReadTheFormatsOfTheOtherDecoders) {
  const auto image = test::render_lines({"Format 42"}, 26);
  // write_exr takes pixels rather than a PNG, so the rendered image is decoded once for that row.
  auto pixels = ocr::decode_image_rgb(image.png);
  ASSERT_TRUE(pixels);
  const OcrEngines real = engines_in_process();
  const std::pair<const char*, std::string> files[] = {
      {"TGA", test::convert_pngs({image.png}, "TGA", {"-compress", "RLE"})},
      {"DDS", test::convert_pngs({image.png}, "DDS", {"-define", "dds:compression=none"})},
      {"Radiance HDR", test::convert_pngs({image.png}, "HDR")},
      {"OpenEXR", test::write_exr(pixels.value(), test::ExrLayout::scan_lines)},
      {"Farbfeld", test::png2ff(image.png)},
  };
  // Engines may put spaces in different places, so the texts are compared without them. The cast
  // matters: isspace is undefined for negative values, which the bytes of UTF-8 text can be where
  // char is signed.
  const auto without_spaces = [](std::string text) {
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return text;
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto text = ocr_image_job(bytes, real);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(without_spaces(text.value()), "Format42");
  }
  // Tries the line reading on the first file of the table, the TGA, and joins the lines so that a
  // split into several boxes does not matter.
  auto lines = real.lines(real.decode(files[0].second));
  ASSERT_TRUE(lines) << lines.error().message;
  std::string read;
  for (const OcrLineBox& line : lines->lines) read += line.text;
  EXPECT_EQ(without_spaces(read), "Format42");
}

// The program loads the engines only when it first needs them; a module that is missing or
// is no OCR module is an answer with the loader's reason, and nothing else fails.
TEST(OcrModule, AnUnloadableModuleIsAClearAnswer) {
  test::TempDir dir;
  // A file that exists but holds 13 bytes of text, so the loader fails on its content ("file too
  // short") and not on a missing path.
  test::write_file(dir / "libquorlin-ocr.so", "not a library");
  const auto image = test::render_lines({"text"}, 20);
  struct Case {
    const char* name;
    fs::path file;
    std::string reason;  // what the answer's text holds after kOcrModuleLoadFailed
  };
  // The last row gives a bare file name. It is refused as no module path, whereas a name without a
  // slash handed to the system loader would be looked up in its library search path.
  const Case cases[] = {
      {"missing", dir / "absent" / "libquorlin-ocr.so", "No such file or directory"},
      {"not_a_library", dir / "libquorlin-ocr.so", "file too short"},
      {"no_factory", fs::path(QL_NOT_AN_OCR_MODULE), "不是 Quorlin 的 OCR 模块"},
      {"relative", "libquorlin-ocr.so", "没有模块路径"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OcrSetup setup = ocr_setup(Environment::of_process());
    setup.module_file = c.file;
    // Making the engines reports nothing; the load failure shows up in the job's outcome, as an
    // ordinary error answer that starts with kOcrModuleLoadFailed and carries the reason.
    const json answer = ocr_image_answer(ocr_image_job(image.png, installed_ocr_engines(setup)));
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    const std::string error = answer["error"].get<std::string>();
    EXPECT_EQ(error.rfind(kOcrModuleLoadFailed, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// What the reply closure received. With ok set the payload is JSON text, otherwise it is the bare
// rejection message.
struct Answer {
  bool ok = false;
  std::string payload;
};

// ocr_image against a real App whose client gives up quickly, so that a silent server
// costs well under a second.
class OcrImageCommand : public ::testing::Test {
 protected:
  explicit OcrImageCommand(
      std::chrono::milliseconds request_timeout = std::chrono::milliseconds(700)) {
    HttpClientOptions options;
    options.connect_timeout = std::chrono::milliseconds(500);
    options.request_timeout = request_timeout;
    auto client = HttpClient::create(options);
    // Failures in here are thrown, since ASSERT macros cannot be used in a constructor; GoogleTest
    // then reports the test as failed.
    if (!client) throw std::runtime_error(client.error().message);
    app_ = std::make_unique<App>(config_, client.value(), windows_, desktop_, [](int) {});
    // Through the real module, loaded as the program loads it.
    OcrSetup setup = ocr_setup(Environment::of_process());
    setup.module_file = QL_OCR_MODULE_FILE;
    auto added = add_ocr_commands(table_, installed_ocr_engines(setup));
    if (!added) throw std::runtime_error(added.error().message);
  }

  // The App first: its pools may still run the commands' closures, which the table owns.
  ~OcrImageCommand() override { app_.reset(); }

  Answer call(json args) {
    // Shared with the reply closure, which may still run after call() has given up at the
    // deadline; a reference to a local would dangle by then.
    auto answer = std::make_shared<std::optional<Answer>>();
    CommandCall c{"ocr_image", std::move(args), "float",
                  Reply([answer](bool ok, std::string payload) {
                    *answer = Answer{ok, std::move(payload)};
                  })};
    // The task's body, run here on the test thread: it hands the work on and returns.
    table_.find("ocr_image")->run(*app_, c);
    // The job answers through the main context. The bound is only against a hang: the
    // Tesseract fall-back (no ONNX Runtime beside the test) takes minutes on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) {
      // A non-blocking iteration, so that the deadline is looked at again and again. The short
      // sleep keeps the loop from spinning while nothing is pending.
      if (!g_main_context_iteration(nullptr, FALSE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return answer->value_or(Answer{false, "no answer"});
  }

  AppConfig config_;
  test::FakeWindows windows_;
  platform::fake::FakeDesktop desktop_;
  // Declared after the config, windows and desktop it is built from, so those outlive it. table_
  // comes later still and would be destroyed first, which is why the destructor resets the App by
  // hand.
  std::unique_ptr<App> app_;
  CommandTable table_;
};

// A real small PNG whose header declares w x h: the width is at byte 16 and the height at byte 20,
// both big-endian, so 100000 is written as 00 01 86 A0. The chunk's checksum stays as it was, so
// the size has to be refused before the checksum is looked at.
std::string png_claiming(std::uint32_t w, std::uint32_t h) {
  auto png = test::render_lines({"x"}, 12).png;
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, w);
  put(20, h);
  return png;
}

TEST_F(OcrImageCommand, BadInputGetsAClearAnswer) {
  test::TempDir dir;
  const std::string png = test::render_lines({"文字"}, 20).png;
  test::write_file(dir / "truncated.png", png.substr(0, png.size() / 2));
  test::write_file(dir / "huge.png", png_claiming(100000, 100000));
  // A GIF of 14 bytes: a logical screen of 65535 x 65535 and no frame. The explicit length keeps
  // the zero bytes.
  test::write_file(dir / "wide.gif", std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00\x3b", 14));
  test::write_file(dir / "tiny", "\x89PNG");
  // Nobody writes to this pipe, so opening it for reading in the ordinary way would block; the
  // command has to recognise it and answer.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::LoopbackServer server;
  server.enqueue("/missing.png", test::MockReply{404, "Not Found", {}, "nope"});
  server.enqueue("/silent.png", [] {
    test::MockReply reply;
    reply.never_answer = true;
    return reply;
  }());

  struct Case {
    const char* name;
    json payload;
    bool resolves;         // {error} answer rather than a rejection
    std::string expected;  // the rejection or the error text, or its start when it ends in "…"
  };
  const auto b64 = [](const std::string& s) { return base64_encode(s); };
  // Two kinds of failure are told apart. Bad arguments, bad base64, unreadable files and failed
  // connections reject the call, while a missing image, undecodable bytes and an HTTP error status
  // resolve with an {error} object. The timeout text names 12 seconds although this fixture's
  // client waits 700 ms: the wording is fixed.
  const Case cases[] = {
      {"garbage_base64", json{{"data", "@@not base64@@"}}, false, "图片 base64 解码失败：…"},
      {"multi_line_base64", json{{"data", "aGVs\nbG8="}}, false, "图片 base64 解码失败：…"},
      {"no_member", json::object(), true, "未提供图片数据"},
      {"empty_data", json{{"data", ""}}, true, "图片解码失败：…"},
      {"not_an_image", json{{"data", b64("hello world, not an image")}}, true, "图片解码失败：…"},
      {"truncated_png", json{{"data", b64(png.substr(0, png.size() / 2))}}, true,
       "图片解码失败：…"},
      {"huge_png_header", json{{"data", b64(png_claiming(100000, 100000))}}, true,
       "图片解码失败：image too large…"},
      {"huge_gif_screen", json{{"path", (dir / "wide.gif").string()}}, true, "图片解码失败：…"},
      {"tiny_file", json{{"path", (dir / "tiny").string()}}, true, "图片解码失败：…"},
      {"directory", json{{"path", dir.path().string()}}, false, "读取图片文件失败：Is a directory"},
      {"fifo", json{{"path", (dir / "fifo").string()}}, false,
       "读取图片文件失败：not a regular file"},
      {"dev_zero", json{{"path", "/dev/zero"}}, false, "读取图片文件失败：not a regular file"},
      {"no_such_file", json{{"path", (dir / "absent.png").string()}}, false,
       "读取图片文件失败：No such file or directory"},
      {"path_before_url",
       json{{"url", server.base_url() + "/never.png"}, {"path", (dir / "absent.png").string()}},
       false, "读取图片文件失败：No such file or directory"},
      {"file_url", json{{"url", "file:///etc/passwd"}}, false, "…"},
      {"ftp_url", json{{"url", "ftp://127.0.0.1/x.png"}}, false, "…"},
      {"http_404", json{{"url", server.base_url() + "/missing.png"}}, true,
       "图片下载失败 HTTP 404 Not Found"},
      {"silent_server", json{{"url", server.base_url() + "/silent.png"}}, false,
       "请求超时（12 秒），请检查网络/系统代理"},
      {"array_form", json::array({nullptr, nullptr, (dir / "absent.png").string()}), false,
       "读取图片文件失败：No such file or directory"},
      {"payload_missing", json(nullptr), false,
       "invalid args `payload` for command `ocr_image`: command ocr_image missing required key "
       "payload"},
      {"payload_short_array", json::array({nullptr, nullptr}), false,
       "invalid args `payload` for command `ocr_image`: invalid length 2, expected struct "
       "OcrImagePayload with 3 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null payload in the table stands for arguments without the key.
    const json args = c.payload.is_null() ? json::object() : json{{"payload", c.payload}};
    const Answer answer = call(args);
    ASSERT_EQ(answer.ok, c.resolves) << answer.payload;
    std::string got = answer.payload;
    if (c.resolves) {
      const json reply = json::parse(answer.payload);
      ASSERT_EQ(reply.size(), 1u) << answer.payload;
      ASSERT_TRUE(reply.contains("error")) << answer.payload;
      got = reply["error"].get<std::string>();
    }
    const std::string ellipsis = "…";
    // The length is compared first, since the subtraction would wrap for a shorter text. A row of
    // "…" alone leaves an empty start that matches anything, so the check that the message is not
    // empty is what counts there.
    if (c.expected.size() >= ellipsis.size() &&
        c.expected.compare(c.expected.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
      const std::string start = c.expected.substr(0, c.expected.size() - ellipsis.size());
      EXPECT_EQ(got.rfind(start, 0), 0u) << got;
      EXPECT_FALSE(got.empty());
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
  // The two are the 404 and the silent reply; the file and ftp addresses did not reach the server
  // either.
  EXPECT_EQ(server.requests().size(), 2u);  // the path won over the address
}

// A null data member counts as absent, so the path is used.
TEST_F(OcrImageCommand, FileOnDiskIsRead) {
  test::TempDir dir;
  const auto image = test::render_lines({"文件识别 File"}, 26);
  test::write_file(dir / "shot.png", image.png);
  const Answer answer =
      call(json{{"payload", json{{"data", nullptr}, {"path", (dir / "shot.png").string()}}}});
  ASSERT_TRUE(answer.ok) << answer.payload;
  const json reply = json::parse(answer.payload);
  ASSERT_TRUE(reply.contains("text")) << answer.payload;
  EXPECT_NE(reply["text"].get<std::string>().find("File"), std::string::npos) << answer.payload;
}

// A client that waits a minute for a silent server: longer than any test waits for anything.
class OcrImageDownloads : public OcrImageCommand {
 protected:
  // The long timeout keeps the downloads pending for as long as the test below looks at them.
  OcrImageDownloads() : OcrImageCommand(std::chrono::minutes(1)) {}

  // As the router sends it: the command's task is queued on the task pool.
  Reply send_to_pool(json args) {
    CommandCall c{"ocr_image", std::move(args), "float", Reply([](bool, std::string) {})};
    const Reply reply = c.reply;
    // The call is captured by value because the task runs after this function has returned;
    // mutable keeps that copy non-const for run().
    app_->tasks().post([this, c]() mutable { table_.find("ocr_image")->run(*app_, c); });
    return reply;
  }
};

TEST_F(OcrImageDownloads, ASilentServerHoldsNoTaskThread) {
  test::LoopbackServer server;
  test::MockReply silent;
  silent.never_answer = true;
  // A standing reply, since several requests ask for the same path.
  server.set_standing_reply("/silent.png", silent);
  std::vector<Reply> downloads;
  // One download for each thread of the pool: if a waiting download held its thread, none would be
  // left for the probe below.
  for (std::size_t i = 0; i < app_->tasks().size(); ++i) {
    downloads.push_back(
        send_to_pool(json{{"payload", {{"url", server.base_url() + "/silent.png"}}}}));
  }
  // The probe may be queued only when every request has reached the server; earlier, it could run
  // on a thread that has not begun its download.
  ASSERT_TRUE(server.wait_for_requests(downloads.size()));

  // A translation's reply is read on a task thread: one queued now runs while they all wait.
  std::promise<void> ran;
  app_->tasks().post([&ran] { ran.set_value(); });
  // Thirty seconds is less than the client's minute, so the probe cannot pass merely because the
  // downloads timed out and freed their threads.
  ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "every task thread waits on the silent server";
  // Shows that the downloads were in fact still waiting when the probe ran.
  for (const Reply& download : downloads) EXPECT_FALSE(download.answered());
}

// What came from the address is recognised like any other image, on the blocking pool.
TEST_F(OcrImageDownloads, ADownloadedImageIsRecognised) {
  test::LoopbackServer server;
  const auto image = test::render_lines({"Downloaded 下载"}, 26);
  server.enqueue("/shot.png",
                 test::MockReply{200, "OK", {{"Content-Type", "image/png"}}, image.png});
  // Uses call() rather than send_to_pool(), because here the answer itself is wanted.
  const Answer answer = call(json{{"payload", {{"url", server.base_url() + "/shot.png"}}}});
  ASSERT_TRUE(answer.ok) << answer.payload;
  const json reply = json::parse(answer.payload);
  ASSERT_TRUE(reply.contains("text")) << answer.payload;
  EXPECT_NE(reply["text"].get<std::string>().find("Downloaded"), std::string::npos)
      << answer.payload;
}

}  // namespace
}  // namespace ql
