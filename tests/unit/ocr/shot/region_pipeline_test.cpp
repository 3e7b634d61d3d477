// The region pipeline on the fake desktop and windows: what each shot mode announces and
// delivers, in order, what the in-place state holds, and the failures' routing.
#include "ocr/shot/region_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <optional>

#include "app/actions.hpp"
#include "core/base64.hpp"
#include "core/main_loop.hpp"
#include "ocr/image/image_decode.hpp"
#include "ocr/module/module_engines.hpp"
#include "ocr/shot/ocr_detail_json.hpp"
#include "ocr/shot/overlay.hpp"
#include "ocr/shot/shot_rect.hpp"
#include "support/app_on_fakes.hpp"
#include "support/main_context.hpp"
#include "support/pool_gate.hpp"

namespace ql::shot {
namespace {

using test::FakeWindows;

// Small enough that the card's share of the monitor decides its size: 0.92 * 64 = 58.88 gives 59
// and 0.9 * 48 = 43.2 gives 43, the "59x43" expected below.
constexpr int kWidth = 64, kHeight = 48;

// Red and green encode the position, x * 4 and y * 5, and blue names the picture. The largest
// values, 63 * 4 = 252 and 47 * 5 = 235, still fit a byte, so no two pixels of one picture are
// alike and a crop's corner tells where it was cut.
platform::ScreenImage gradient(std::uint8_t blue) {
  platform::ScreenImage image{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.rgb.insert(image.rgb.end(),
                       {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), blue});
  return image;
}

// The 20 x 10 size matches the selection that request() makes.
OcrDetail one_block(const std::string& text) {
  OcrDetail detail;
  detail.fullText = text;
  detail.blocks.push_back({text, 1, 2, 10, 5, 0.5f});
  detail.imgW = 20;
  detail.imgH = 10;
  return detail;
}

// Runs the pipeline against fake windows and a fake screen. The test thread acts as the main loop
// while the pipeline works on another thread, so results are read after on_worker has returned or
// after the loop has been pumped. Tests change local_answer, fallback_answer or the fake screen
// before starting the work.
class ShotPipeline : public ::testing::Test {
 protected:
  ShotPipeline() {
    // The thread that builds the fixture is the one that later pumps the loop.
    mark_main_thread();
    fakes.desktop.screen_fake.monitor_list = {{"", {0, 0, kWidth, kHeight}, 1, true}};
    fakes.desktop.screen_fake.pointer_state = platform::PointerState{5, 5};
    fakes.desktop.screen_fake.image = gradient(0);
    // Both windows start hidden, so a show in the log or a visible card is the pipeline's doing.
    fakes.windows.visible["main"] = false;
    fakes.windows.visible["inplace"] = false;
    EXPECT_TRUE(fakes.app.commands().add_action(kShowMainAction,
                                                [](App& app) { app.windows().show("main"); }));
    // Decoding stays real because crops are decoded to find their size. engines.lines is not
    // assigned, so a local answer without blocks leads on to the fallback.
    engines.decode = module_ocr_engines(OcrSetup{}).decode;
    // Keeps the bytes and the lane for the tests to compare. It runs off the test thread, so both
    // may be read only once the work is known to be finished.
    engines.local = [this](const OcrImage& image, Lane lane) -> Result<OcrDetail> {
      seen_png = std::string(image.bytes);
      seen_lane = lane;
      return local_answer;
    };
    engines.fallback = [this](const OcrImage&) -> Result<std::string> {
      ++fallback_calls;
      return fallback_answer;
    };
  }

  // The selection is always 20 x 10 at (10, 8) with ratio 1, so its pixels equal its logical
  // units. card is true for the two exact lower-case names only: "Image" gives a panel request.
  ShotRequest request(const std::string& mode, bool float_target = false) {
    ShotRequest r;
    r.rect = ShotRect{10, 8, 20, 10, 1.0, mode};
    r.mode = mode;
    r.card = mode == "image" || mode == "inplace";
    r.float_target = float_target;
    return r;
  }

  // Runs on a worker as the blocking pool would, while this thread plays the loop.
  template <typename F>
  auto on_worker(F work) {
    // The loop must be pumped while the work runs: work that waits for something done on the loop
    // would never end if this thread simply blocked in get().
    auto done = std::async(std::launch::async, work);
    test::pump_until(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Runs what the work posted just before it finished, so that callers see its events too.
    test::pump_ready();
    return done.get();
  }

  // What the page's Reply was given; ok stays false if no answer came.
  struct Answer {
    bool ok = false;
    std::string payload;
  };

  // shot_region as the page calls it: started from a task thread, answered on the loop.
  Answer shot_region(FrozenScreenSlot& slot, const ShotRect& rect) {
    // The reply writes into this local by reference, so the function pumps the loop until the
    // answer is there before it returns.
    std::optional<Answer> got;
    const Reply reply([&got](bool ok, std::string payload) { got = Answer{ok, payload}; });
    // This only starts the shot. The recognition and its answer come later, which is why the loop
    // is pumped again below.
    on_worker([&] {
      start_shot_region(fakes.app, slot, engines, rect, reply);
      return true;
    });
    EXPECT_TRUE(test::pump_until([&] { return got.has_value(); }));
    test::pump_ready();
    return got.value_or(Answer{});
  }

  // Joins target and event name, as in "inplace inplace-shot-pending", so one comparison checks
  // order and destination together; payloads are checked separately.
  std::vector<std::string> sent_names() const {
    std::vector<std::string> names;
    for (const FakeWindows::Sent& s : fakes.windows.sent) names.push_back(s.to + " " + s.name);
    return names;
  }

  test::AppOnFakes fakes;
  OcrEngines engines;
  // By default the local engine finds one block and the fallback finds nothing.
  Result<OcrDetail> local_answer = one_block("Hello");
  Result<std::string> fallback_answer = std::string();
  std::string seen_png;
  std::optional<Lane> seen_lane;
  int fallback_calls = 0;
};

// Each of the three events goes out twice, first to the card and then to "*", so indices 0, 2 and
// 4 of the sent list are the card's copies of pending, detail and text.
TEST_F(ShotPipeline, ImageModeAnnouncesInTheCardThenDeliversDetailAndText) {
  auto outcome =
      on_worker([&] { return capture_region_pipeline(fakes.app, request("image"), engines); });
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(sent_names(), (std::vector<std::string>{
                              "inplace inplace-shot-pending", "* inplace-shot-pending",
                              "inplace inplace-translate-detail", "* inplace-translate-detail",
                              "inplace inplace-translate-text", "* inplace-translate-text"}));
  const json& pending = fakes.windows.sent[0].payload;
  // Checks the start of the text the page receives: json sorts its keys, so epoch, height and
  // image lead. The cut at 40 characters falls inside the data address.
  EXPECT_EQ(pending.dump().substr(0, 40), R"({"epoch":1,"height":10,"image":"data:ima)");
  EXPECT_EQ(pending["msg"], "正在识别截图文字…");
  EXPECT_EQ(pending["shotMode"], "image");
  EXPECT_EQ(pending["width"], 20);
  EXPECT_EQ(pending["image"], "data:image/png;base64," + base64_encode(seen_png))
      << "the announced picture is the one recognised";
  EXPECT_EQ(seen_lane, std::optional(Lane::first)) << "ahead of dropped images' recognitions";
  EXPECT_EQ(fakes.windows.sent[2].payload["shotMode"], "image");
  EXPECT_EQ(fakes.windows.sent[2].payload["imageB64"], pending["image"]);
  // Each capture's events name its epoch, so the card translates it once however many times
  // they reach it.
  EXPECT_EQ(fakes.windows.sent[2].payload["epoch"], 1);
  EXPECT_EQ(fakes.windows.sent[4].payload, (json{{"epoch", 1}, {"text", "Hello"}}));

  // The state keeps what the events carried, in the same epoch: the whole pending payload, the
  // text and the detail, with no error.
  const auto state = fakes.app.state().inplace_state.get();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->epoch, 1u);
  EXPECT_EQ(state->pending, std::optional<json>(pending));
  EXPECT_EQ(state->text, std::optional<std::string>("Hello"));
  ASSERT_TRUE(state->detail);
  EXPECT_EQ((*state->detail)["blocks"][0]["score"].dump(), "0.5");
  EXPECT_FALSE(state->detail->contains("epoch")) << "the record is the detail alone";
  EXPECT_FALSE(state->error);
  // The card came up before the announcement, kept inside the small monitor.
  EXPECT_EQ(fakes.windows.log.front(), "frame inplace 0,0 59x43");
  EXPECT_TRUE(fakes.windows.is_visible("inplace"));
}

// The frozen picture has blue 200 while the live screen has blue 0, so the crop's blue shows which
// of them it came from.
TEST_F(ShotPipeline, TheCropIsTheSelectionOfTheFrozenPicture) {
  ShotRequest r = request("inplace");
  auto frozen = std::make_shared<FrozenScreen>();
  frozen->monitor = fakes.desktop.screen_fake.monitor_list[0];
  frozen->image = gradient(200);
  r.frozen = frozen;
  ASSERT_TRUE(on_worker([&] { return capture_region_pipeline(fakes.app, r, engines); }));
  EXPECT_TRUE(fakes.desktop.screen_fake.captured.empty())
      << "nothing is captured after the overlay";
  auto rgb = ocr::decode_image_rgb(seen_png);
  ASSERT_TRUE(rgb) << rgb.error().message;
  ASSERT_EQ(rgb->cols, 20);
  ASSERT_EQ(rgb->rows, 10);
  // Channels are in the order red, green, blue: 10 * 4 = 40, 8 * 5 = 40, and the frozen picture's
  // 200.
  const cv::Vec3b corner = rgb->at<cv::Vec3b>(0, 0);
  EXPECT_EQ(corner, cv::Vec3b(40, 40, 200)) << "pixel (10, 8) of the frozen picture";
  EXPECT_EQ(fakes.app.state().inplace_state.get()->epoch, 1u);
}

// The capture takes the whole monitor that contains the pointer at (5, 5), not just the selection;
// the crop is made afterwards.
TEST_F(ShotPipeline, WithoutAFrozenPictureTheMonitorUnderThePointerIsCaptured) {
  ASSERT_TRUE(
      on_worker([&] { return capture_region_pipeline(fakes.app, request("panel"), engines); }));
  EXPECT_EQ(fakes.desktop.screen_fake.captured,
            (std::vector<platform::ScreenRect>{{0, 0, kWidth, kHeight}}));
}

// "Image" with a capital is not a card mode, so this request takes the panel's way, yet the mode
// is passed on to the page as it was written.
TEST_F(ShotPipeline, PanelModeGoesToTheMainWindowShownFirst) {
  ASSERT_TRUE(
      on_worker([&] { return capture_region_pipeline(fakes.app, request("Image"), engines); }));
  EXPECT_EQ(sent_names(), (std::vector<std::string>{"main shot-pending", "main translate-text"}));
  EXPECT_EQ(fakes.windows.sent[0].payload["shotMode"], "Image");
  EXPECT_EQ(fakes.windows.log, (std::vector<std::string>{"show main"}));
  EXPECT_EQ(fakes.app.state().inplace_state.get()->epoch, 0u) << "the card's state is left alone";
}

// The float panel is shown before it is focused, and its events carry their own "float-" names.
// Nothing is sent to main, and main is not shown.
TEST_F(ShotPipeline, PanelModeWithTheFloatPanelGoesThereAndNotToMain) {
  fakes.windows.visible["float"] = false;
  ASSERT_TRUE(on_worker(
      [&] { return capture_region_pipeline(fakes.app, request("panel", true), engines); }));
  EXPECT_EQ(sent_names(),
            (std::vector<std::string>{"float float-shot-pending", "float float-translate-text"}));
  EXPECT_EQ(fakes.windows.log, (std::vector<std::string>{"show float", "focus_view float"}));
}

// Uses shot_region_job, which turns a failure into an event for the waiting window, where
// capture_region_pipeline hands the error back to its caller.
TEST_F(ShotPipeline, NothingRecognisedIsAnErrorAfterTheAnnouncementAndGoesToTheCard) {
  local_answer = OcrDetail{};
  // Blank text counts as nothing recognised, although the fallback itself succeeded.
  fallback_answer = std::string("  \n");
  on_worker([&] {
    shot_region_job(fakes.app, request("image"), engines);
    return true;
  });
  EXPECT_EQ(fallback_calls, 1);
  EXPECT_EQ(sent_names(),
            (std::vector<std::string>{"inplace inplace-shot-pending", "* inplace-shot-pending",
                                      "inplace inplace-shot-error", "* inplace-shot-error"}));
  EXPECT_EQ(fakes.windows.sent[2].payload, "截图中未识别到文字，请重试或把框拉大一点");
  // The failure is recorded beside the announcement, not in place of it: the epoch has moved to 1
  // and pending is still set.
  const auto state = fakes.app.state().inplace_state.get();
  EXPECT_EQ(state->error, std::optional<std::string>("截图中未识别到文字，请重试或把框拉大一点"));
  EXPECT_EQ(state->epoch, 1u);
  EXPECT_TRUE(state->pending);
}

TEST_F(ShotPipeline, FailuresGoToTheWaitingWindow) {
  // Without a monitor there is nothing to crop, so the run fails before any announcement and the
  // error is the only event.
  fakes.desktop.screen_fake.monitor_list.clear();
  struct Case {
    const char* mode;
    bool float_target;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"inplace", false, {"inplace inplace-shot-error", "* inplace-shot-error"}},
      {"panel", true, {"float float-shot-error"}},
      {"panel", false, {"main shot-error"}},
  };
  for (const Case& c : cases) {
    // The rows share one fixture, so the events of the row before have to go first.
    fakes.windows.sent.clear();
    on_worker([&] {
      shot_region_job(fakes.app, request(c.mode, c.float_target), engines);
      return true;
    });
    EXPECT_EQ(sent_names(), c.sent) << c.mode;
    EXPECT_EQ(fakes.windows.sent.back().payload, "未找到显示器");
  }
  const auto state = fakes.app.state().inplace_state.get();
  EXPECT_EQ(state->epoch, 0u) << "a failure before the card keeps the epoch";
  EXPECT_EQ(state->error, std::optional<std::string>("未找到显示器"));
}

// The text comes back trimmed, in a block at 0,0 with the 20 x 10 size of the crop and the score
// 0.8.
TEST_F(ShotPipeline, TheFallbackTextBecomesOneBlockOverTheWholeImage) {
  local_answer = fail("models missing");
  fallback_answer = std::string(" abc ");
  ASSERT_TRUE(
      on_worker([&] { return capture_region_pipeline(fakes.app, request("image"), engines); }));
  const json& detail = fakes.windows.sent[2].payload;
  EXPECT_EQ(detail["fullText"], "abc");
  // Compared on the stored record, which keeps the members in the order they were written; the
  // sent payload is a json, whose keys are sorted.
  EXPECT_EQ(fakes.app.state().inplace_state.get()->detail.value()["blocks"].dump(),
            R"([{"text":"abc","x":0,"y":0,"width":20,"height":10,"score":0.8}])");
  EXPECT_EQ(detail["blocks"][0]["width"], 20);
  EXPECT_NE(fakes.debug_log_text().find("rapidocr detail 失败 → 回退 WinOCR: models missing"),
            std::string::npos);
}

// Two monitors of different sizes side by side on a desktop of 164 x 80: the left one is the
// gradient with blue 0, the right one the gradient with blue 200.
struct TwoMonitors {
  // The fields are name, area, scale and whether it is the primary monitor. The right area starts
  // at x 64, where the left one ends, and is taller, 80 rows against 48.
  platform::Monitor left{"left", {0, 0, kWidth, kHeight}, 1, true};
  platform::Monitor right{"right", {kWidth, 0, 100, 80}, 1, false};

  // The factors are smaller than in gradient(), 2 and 3, because 99 * 4 = 396 would overflow a
  // byte on the wider monitor; here the largest are 198 and 237.
  static platform::ScreenImage desktop() {
    platform::ScreenImage image{kWidth + 100, 80, {}};
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < kWidth + 100; ++x) {
        const bool right = x >= kWidth;
        // The position restarts at each monitor's left edge, so a crop's colour gives the place
        // within that monitor and blue tells which one it is.
        const int mx = right ? x - kWidth : x;
        image.rgb.insert(image.rgb.end(),
                         {static_cast<std::uint8_t>(mx * 2), static_cast<std::uint8_t>(y * 3),
                          static_cast<std::uint8_t>(right ? 200 : 0)});
      }
    return image;
  }
};

TEST_F(ShotPipeline, EachPressCapturesTheMonitorUnderThePointerAndTheCardFollowsIt) {
  const TwoMonitors two;
  platform::fake::FakeScreen& screen = fakes.desktop.screen_fake;
  screen.monitor_list = {two.left, two.right};
  screen.image = TwoMonitors::desktop();
  // Carries the frozen picture from the key press to the selection, so the same slot must serve
  // all the steps below.
  FrozenScreenSlot slot;
  auto press_at = [&](int x, int y) {
    screen.pointer_state = platform::PointerState{x, y};
    ASSERT_TRUE(start_screenshot(fakes.app, slot));
    // The picture reaches the slot on the loop, after its capture: only then is the fake's
    // record of captures read here.
    test::pump_until([&] {
      if (!fakes.windows.exists("overlay")) return false;
      const auto frozen = slot.peek();
      // Comparing with the latest capture keeps a second press from being satisfied by the first
      // press's picture, which may still be in the slot.
      return frozen && frozen->monitor.area == screen.captured.back();
    });
  };

  press_at(5, 5);
  EXPECT_EQ(screen.captured, (std::vector<platform::ScreenRect>{two.left.area}));
  // The pointer moves to the other monitor, the overlay still open on the first.
  fakes.windows.log.clear();
  // (120, 70) lies in the right monitor, which spans x 64 to 163 and y 0 to 79.
  press_at(120, 70);
  EXPECT_EQ(screen.captured, (std::vector<platform::ScreenRect>{two.left.area, two.right.area}))
      << "the second press captures the monitor it was made on";
  EXPECT_EQ(slot.peek()->monitor.name, "right");
  EXPECT_EQ(slot.peek()->image.width, 100);
  EXPECT_EQ(fakes.windows.log.front(), "close overlay");
  EXPECT_NE(
      std::find(fakes.windows.log.begin(), fakes.windows.log.end(), "frame overlay 64,0 100x80"),
      fakes.windows.log.end())
      << "the overlay covers that monitor";
  // A third press on the same monitor keeps its overlay and picture.
  fakes.windows.log.clear();
  // Called directly and not through press_at, as there is no new picture to wait for: the capture
  // count stays at 2 and the overlay is only placed again.
  ASSERT_TRUE(start_screenshot(fakes.app, slot));
  EXPECT_EQ(screen.captured.size(), 2u);
  EXPECT_EQ(fakes.windows.log.front(), "frame overlay 64,0 100x80");
  EXPECT_NE(fakes.debug_log_text().find("overlay: 复用已有窗口并更新屏幕坐标"), std::string::npos);

  // The selection is cut from the right monitor's picture, and the card goes there too.
  fakes.windows.log.clear();
  // The rectangle is relative to the monitor, not to the desktop: the crop's corner is 10 * 2 = 20
  // and 8 * 3 = 24 with blue 200, while desktop pixel (10, 8) would have blue 0.
  ASSERT_TRUE(shot_region(slot, {10, 8, 20, 10, 1.0, "image"}).ok);
  auto rgb = ocr::decode_image_rgb(seen_png);
  ASSERT_TRUE(rgb) << rgb.error().message;
  EXPECT_EQ(rgb->at<cv::Vec3b>(0, 0), cv::Vec3b(20, 24, 200))
      << "pixel (10, 8) of the right monitor";
  ASSERT_GE(fakes.windows.log.size(), 2u);
  EXPECT_EQ(fakes.windows.log[0], "close overlay");
  // The overlay goes before the card is placed. The card gets 0.92 * 100 = 92 by 0.9 * 80 = 72 and
  // begins at the right monitor's own x, 64.
  EXPECT_EQ(fakes.windows.log[1], "frame inplace 64,0 92x72") << "inside the right monitor";
}

// Two recognitions hold every worker their lane of the pool has for as long as they run. A
// press of the screenshot key still brings its overlay up, a selection made in it is announced
// in its window at once, and its own recognition goes in the first lane, on the worker kept
// for it: the user waits on the screenshot, never on what was queued before it.
TEST_F(ShotPipeline, AScreenshotOpensAnnouncesAndIsRecognisedWhileRecognitionsHoldTheirPool) {
  // Both gates live until the end of the test, so everything below happens while the two pools are
  // held.
  test::PoolGate recognitions(fakes.app.blocking());
  test::PoolGate translations(fakes.app.tasks());
  FrozenScreenSlot slot;
  ASSERT_TRUE(start_screenshot(fakes.app, slot));
  // The window and the picture arrive separately, and the selection needs both.
  ASSERT_TRUE(test::pump_until([&] { return fakes.windows.exists("overlay") && slot.peek(); }));

  // A promise is used in place of the shot_region helper, since the announcement has to be checked
  // before waiting for the answer. It accepts one value, so a second reply would throw.
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  const Reply reply([&answered](bool ok, std::string payload) {
    answered.set_value({ok, std::move(payload)});
  });
  on_worker([&] {
    start_shot_region(fakes.app, slot, engines, {10, 8, 20, 10, 1.0, "image"}, reply);
    return true;
  });
  // The first event must already be the announcement; the recognition's result may come at any
  // time after it.
  ASSERT_TRUE(test::pump_until([&] { return !fakes.windows.sent.empty(); }));
  test::pump_ready();
  EXPECT_EQ(sent_names().front(), "inplace inplace-shot-pending");

  ASSERT_TRUE(test::pump_until(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const Answer got = answer.get();
  EXPECT_TRUE(got.ok);
  // A successful shot answers with a JSON null; the text and the detail travel only in the events.
  EXPECT_EQ(got.payload, "null");
  EXPECT_FALSE(seen_png.empty()) << "recognised while the queued recognitions still run";
  test::pump_ready();
  EXPECT_EQ(sent_names().back(), "* inplace-translate-text");
}

// The string comparison fixes the order of the members as well as their values, here with an empty
// blocks array.
TEST(OcrDetailJson, MembersInOrderAndScoresInTheirShortestForm) {
  OcrDetail detail;
  detail.fullText = "a\nb";
  detail.imgW = 3;
  detail.imgH = 4;
  detail.imageB64 = "data:image/png;base64,AA==";
  detail.shotMode = "inplace";
  EXPECT_EQ(ocr_detail_to_json(detail).dump(),
            R"({"fullText":"a\nb","blocks":[],"imgW":3,"imgH":4,)"
            R"("imageB64":"data:image/png;base64,AA==","shotMode":"inplace"})");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A float widened to double would show its rounding, 0.8f as 0.800000011920929, so the expected
  // texts are the shortest ones. JSON has no NaN or infinity, and these become null.
  for (auto [score, text] : {std::pair{1.0f, "1.0"},
                             {0.8f, "0.8"},
                             {0.5f, "0.5"},
                             {0.93417f, "0.93417"},
                             {nan, "null"},
                             {std::numeric_limits<float>::infinity(), "null"}}) {
    detail.blocks = {{"t", 1, 2, 3, 4, score}};
    EXPECT_EQ(ocr_detail_to_json(detail)["blocks"][0].dump(),
              std::string(R"({"text":"t","x":1,"y":2,"width":3,"height":4,"score":)") + text + "}");
  }
}

// Reads the page's rectangle as an object or as an array and fixes the exact error texts.
TEST(ShotRectReader, ObjectsArraysAndTheirRefusals) {
  auto read = [](const char* text) { return read_shot_rect(json::parse(text)); };
  // The keys may come in any order, and the unknown "z" is ignored.
  auto full = read(R"({"height":4,"width":3,"y":2,"x":1,"dpr":1.5,"shotMode":"inplace","z":0})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->x, 1);
  EXPECT_EQ(full->height, 4);
  EXPECT_EQ(full->dpr, std::optional<double>(1.5));
  EXPECT_EQ(full->mode(), "inplace");
  // A null dpr reads the same as none, and a missing shotMode means "image"; the four numbers have
  // no such default.
  auto bare = read(R"({"x":1,"y":2,"width":3,"height":4,"dpr":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->dpr);
  EXPECT_EQ(bare->mode(), "image");
  // In an array the position gives the meaning: x, y, width, height, dpr, shotMode. All six places
  // must be filled, so dpr is written as null when unknown.
  EXPECT_TRUE(read(R"([1,2,3,4,null,"panel"])"));
  // Arrays that are too short and too long have different messages: five elements name the six
  // expected, seven only say there are too many.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"y":2,"width":3,"height":4})", "missing field `x`"},
      {R"({"x":1,"y":2,"width":3})", "missing field `height`"},
      {R"("rect")", "invalid type: string \"rect\", expected struct ShotRect"},
      {R"([1,2,3,4,null])", "invalid length 5, expected struct ShotRect with 6 elements"},
      {R"([1,2,3,4,null,"image",7])", "invalid length 7, expected fewer elements in array"},
  };
  for (const auto& [text, error] : refusals) {
    auto refused = read(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message, error) << text;
  }
  // A number written as a string is refused and not converted.
  EXPECT_FALSE(read(R"({"x":"1","y":2,"width":3,"height":4})"));
}

}  // namespace
}  // namespace ql::shot
