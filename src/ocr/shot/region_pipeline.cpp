/*
 * Carries a selected region from the user's click to its text in two steps: the interactive pool
 * crops and announces the picture, then the blocking pool reads it and delivers the text. One
 * ShotRequest goes through both, and its card and float_target flags pick the in-place card, the
 * float panel or the main window for announcement, result and failure alike. Window work runs on
 * the loop, posted or waited for up to a bound. For the card, each stage is also written to
 * inplace_state before its event is posted.
 */
#include "ocr/shot/region_pipeline.hpp"

#include <chrono>
#include <exception>
#include <optional>

#include "app/actions.hpp"
#include "app/events.hpp"
#include "app/jobs.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"
#include "core/utf8.hpp"
#include "ocr/shot/inplace_card.hpp"
#include "ocr/shot/ocr_detail_json.hpp"
#include "ocr/shot/overlay.hpp"
#include "ocr/shot/recognize_shot.hpp"
#include "ocr/shot/shot_geometry.hpp"
#include "ocr/shot/shot_png.hpp"

namespace ql::shot {
namespace {

// Window work waits for the loop at most this long; a loop that busy is a hung program.
constexpr std::chrono::seconds kLoopBound(10);

constexpr const char* kNoTextError = "截图中未识别到文字，请重试或把框拉大一点";

// The name and payload move into the posted task, because the pool thread may be done with them
// before the loop runs it.
void send_on_loop(App& app, std::string name, json payload) {
  run_on_main([&app, name = std::move(name), payload = std::move(payload)] {
    send_event(app.windows(), name, payload);
  });
}

struct Screenshot {
  platform::Monitor monitor;
  std::shared_ptr<const FrozenScreen> frozen;  // owns the pixels
};

Result<Screenshot> take_screenshot(App& app, const ShotRequest& request) {
  // The overlay's own picture is used again, so the crop is cut from what the user saw while
  // selecting, not from a screen that has changed since.
  if (request.frozen) return Screenshot{request.frozen->monitor, request.frozen};
  // Two things can be missing: the outer value when the loop did not answer within the bound, the
  // inner one when there is no monitor. Both give the same message. The capture below stays on the
  // calling thread and does not hold up the loop.
  auto monitor =
      call_on_main([&app] { return monitor_at_cursor(app.desktop().screen()); }, kLoopBound);
  if (!monitor || !*monitor) return fail("未找到显示器");
  auto image = app.desktop().screen().capture((*monitor)->area);
  if (!image) return fail("截屏失败：" + image.error().message);
  auto frozen = std::make_shared<FrozenScreen>();
  frozen->monitor = **monitor;
  frozen->image = std::move(*image);
  return Screenshot{**monitor, std::move(frozen)};
}

// The card's epoch of this capture, when the card announced it: the page translates each
// capture once, however many times its events reach it.
using CaptureEpoch = std::optional<std::uint64_t>;

// Gives an epoch only when the card was shown; the float panel and the main window work without
// one.
CaptureEpoch announce(App& app, const ShotRequest& request, const platform::Monitor& monitor,
                      double dpr, const CropRect& crop, json payload) {
  if (request.card) {
    const CardPlacement card =
        place_inplace_card(monitor.area, dpr, request.rect.width, request.rect.height, crop.x,
                           crop.y, crop.height, request.mode);
    const auto ready =
        call_on_main([&app, card] { return show_inplace_card(app, card); }, kLoopBound);
    // With no card on screen the stored state is left untouched and no pending event goes out. The
    // recognition still runs, and its events then carry a null epoch.
    if (!ready || !*ready) return std::nullopt;
    // The new epoch is set and the previous capture's text, detail and error are cleared in one
    // step, before the event is posted, so a page reading the state cannot pair the new picture
    // with old text. If the epoch was 4, the stored payload, the event and the later result all
    // carry 5.
    const auto epoch = app.state().inplace_state.with([&payload](InplaceState& state) {
      ++state.epoch;
      payload["epoch"] = state.epoch;
      state.pending = payload;
      state.text.reset();
      state.detail.reset();
      state.error.reset();
      return state.epoch;
    });
    debug_log("inplace: 发送 inplace-shot-pending");
    send_on_loop(app, "inplace-shot-pending", std::move(payload));
    return epoch;
  } else if (request.float_target) {
    // Showing, focusing and sending are one task on the loop, so the panel is up before its event
    // is sent.
    run_on_main([&app, payload] {
      WindowHost& windows = app.windows();
      if (windows.exists(kFloatWindow)) windows.show(kFloatWindow);
      windows.focus_view(kFloatWindow);
      send_event(windows, "float-shot-pending", payload);
    });
  } else {
    app.commands().run_action(app, kShowMainAction);
    send_on_loop(app, "shot-pending", payload);
  }
  return std::nullopt;
}

// Takes the same branch as announce did for this request, so the text reaches the window that is
// waiting for it.
void deliver_result(App& app, const ShotRequest& request, CaptureEpoch epoch,
                    const OcrDetail& detail, const std::string& text) {
  if (request.card) {
    ordered_json detail_json = ocr_detail_to_json(detail);
    // Stored before the events are posted: a page that reads the state on receiving one finds the
    // text there.
    app.state().inplace_state.with([&](InplaceState& state) {
      state.text = text;
      state.detail = detail_json;
      return true;
    });
    const json epoch_json = epoch ? json(*epoch) : json(nullptr);
    // Added after the copy into the state, so only the event's detail has an epoch member; in the
    // state the epoch stands in the pending payload.
    detail_json["epoch"] = epoch_json;
    debug_log("inplace: 发送 inplace-translate-detail blocks=" +
              std::to_string(detail.blocks.size()));
    send_on_loop(app, "inplace-translate-detail", json(std::move(detail_json)));
    send_on_loop(app, "inplace-translate-text", json{{"epoch", epoch_json}, {"text", text}});
  } else if (request.float_target) {
    send_on_loop(app, "float-translate-text", json(text));
  } else {
    send_on_loop(app, "translate-text", json(text));
  }
}

}  // namespace

Result<Announcement> announce_region(App& app, const ShotRequest& request) {
  QL_TRY_ASSIGN(const Screenshot shot, take_screenshot(app, request));
  const platform::ScreenImage& image = shot.frozen->image;
  // crop_rect treats a zero size as 1, so without this check an empty picture would give a 1 x 1
  // crop with no pixel behind it.
  if (image.width < 1 || image.height < 1) return fail("截屏失败：屏幕图像为空");
  const double dpr = effective_dpr(request.rect.dpr, shot.monitor.scale);
  const CropRect crop =
      crop_rect(request.rect.x, request.rect.y, request.rect.width, request.rect.height, dpr,
                static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height));
  auto png = encode_png(image, crop);
  if (!png) return fail("图片编码失败：" + png.error().message);
  const json payload = {{"height", crop.height},
                        {"image", png_data_address(*png)},
                        {"msg", "正在识别截图文字…"},
                        {"shotMode", request.mode},
                        {"width", crop.width}};
  Announcement announced;
  // announce takes the payload by value and adds the epoch to its own copy.
  announced.epoch = announce(app, request, shot.monitor, dpr, crop, payload);
  announced.png = std::move(*png);
  return announced;
}

Result<void> recognise_region(App& app, const ShotRequest& request, const Announcement& announced,
                              const OcrEngines& engines) {
  QL_TRY_ASSIGN(OcrDetail detail, recognize_shot(announced.png, engines));
  const std::string text = trim_white_space(detail.fullText);
  // An empty success from recognize_shot ends here as an error for the user. Blocks without text
  // still go through.
  if (text.empty() && detail.blocks.empty()) return fail(kNoTextError);
  // recognize_shot marks its details "image"; the mode the user chose replaces that before
  // anything is sent.
  detail.shotMode = request.mode;
  deliver_result(app, request, announced.epoch, detail, text);
  return {};
}

Result<void> capture_region_pipeline(App& app, const ShotRequest& request,
                                     const OcrEngines& engines) {
  QL_TRY_ASSIGN(const Announcement announced, announce_region(app, request));
  return recognise_region(app, request, announced, engines);
}

void report_shot_failure(App& app, const ShotRequest& request, const std::string& error) {
  if (request.card) {
    // Only the error is set; the pending picture stays in the state, and the next card
    // announcement clears the error.
    app.state().inplace_state.with([&error](InplaceState& state) {
      state.error = error;
      return true;
    });
    debug_log("inplace: 发送 inplace-shot-error: " + error);
    send_on_loop(app, "inplace-shot-error", json(error));
  } else if (request.float_target) {
    send_on_loop(app, "float-shot-error", json(error));
  } else {
    // The failure may have come before the announcement, when nothing had brought the main window
    // up yet.
    app.commands().run_action(app, kShowMainAction);
    send_on_loop(app, "shot-error", json(error));
  }
}

void shot_region_job(App& app, const ShotRequest& request, const OcrEngines& engines) {
  if (auto outcome = capture_region_pipeline(app, request, engines); !outcome)
    report_shot_failure(app, request, outcome.error().message);
}

bool float_is_event_target(App& app) {
  if (!app.state().float_panel_mode.load()) return false;
  // The flag is checked first, which saves the trip to the loop when panel mode is off. A loop
  // that does not answer in time counts as a hidden panel, and the text goes to the main window.
  const auto visible =
      call_on_main([&app] { return app.windows().is_visible(kFloatWindow); }, kLoopBound);
  return visible && *visible;
}

namespace {

constexpr const char* kShotCommand = "shot_region";

void announce_then_recognise(App& app, const OcrEngines& engines, ShotRequest request,
                             const Reply& reply) {
  expect_pool(app.interactive(), "a screenshot's announcement");
  // Decided once, before the announcement, so hiding the panel during the recognition does not
  // split the picture and its text between two windows. A card request skips the question, since
  // the card branch comes first everywhere.
  if (!request.card) request.float_target = float_is_event_target(app);
  auto announced = announce_region(app, request);
  if (!announced) {
    report_shot_failure(app, request, announced.error().message);
    // The call resolves with null even on failure; the error itself travels as an event.
    reply.resolve(json(nullptr));
    return;
  }
  // Hands the slow part to the blocking pool and frees this thread. The job owns its copies of the
  // request and the PNG but holds app and engines by reference, so both must outlive it.
  answer_from_job(
      app.blocking(), reply, kShotCommand,
      [&app, &engines, request, announced = std::move(announced).value()] {
        expect_pool(app.blocking(), "a screenshot's recognition");
        if (auto done = recognise_region(app, request, announced, engines); !done)
          report_shot_failure(app, request, done.error().message);
        return Result<json>(json(nullptr));
      },
      Lane::first);
}

}  // namespace

void start_shot_region(App& app, FrozenScreenSlot& slot, const OcrEngines& engines,
                       const ShotRect& rect, const Reply& reply) {
  // The overlay goes first, so nothing of the selection page is on screen for a capture.
  call_on_main(
      [&app] {
        if (app.windows().exists(kOverlayWindow)) app.windows().close(kOverlayWindow);
        return true;
      },
      kLoopBound);
  ShotRequest request;
  request.rect = rect;
  request.mode = rect.mode();
  request.card = is_card_mode(request.mode);
  // Taking the picture empties the slot and leaves the request as its holder. When the slot is
  // already empty, take_screenshot captures the monitor under the pointer instead.
  request.frozen = slot.take();
  // The crop and its announcement answer the user's click at once, beside any recognition in
  // progress; only the recognition itself queues with the others. The call is answered when
  // its text went out, and every outcome goes out as an event.
  app.interactive().post([&app, &engines, request, reply]() mutable {
    // Covers the announcement step only. An exception caught here rejects the reply, which would
    // otherwise stay unanswered.
    try {
      announce_then_recognise(app, engines, std::move(request), reply);
    } catch (const std::exception& error) {
      reply.reject(abnormal_end_text(kShotCommand) + ": " + error.what());
    } catch (...) {
      reply.reject(abnormal_end_text(kShotCommand));
    }
  });
}

}  // namespace ql::shot
