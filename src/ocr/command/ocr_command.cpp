#include "ocr/command/ocr_command.hpp"

#if QUORLIN_TEST_HOOKS
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#endif

#include "app/jobs.hpp"
#include "app/remote_answer.hpp"
#include "core/debug_log.hpp"
#include "core/utf8.hpp"

namespace ql {

Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines) {
  const OcrImage image = engines.decode(bytes);
  auto local = engines.local(image, Lane::queued);
  if (!local) {
    debug_log("rapidocr 无结果/失败 → 回退 WinOCR：" + local.error().message);
    return engines.fallback(image);
  }
  if (trim_white_space(local->fullText).empty()) {
    debug_log("rapidocr 返回空文本 → 回退 WinOCR");
    return engines.fallback(image);
  }
  return std::move(local.value().fullText);
}

json ocr_image_answer(const Result<std::string>& outcome) {
  if (!outcome) return json{{"error", outcome.error().message}};
  std::string text = trim_white_space(outcome.value());
  if (text.empty()) return json{{"error", "图片中未识别到文字，试试清晰度更高的图"}};
  return json{{"text", std::move(text)}};
}

namespace {

constexpr const char* kCommand = "ocr_image";

// Test builds: with QL_TEST_HOLD_OCR naming a file, each ocr_image recognition says so in the
// debug log and then waits on its worker until that file exists (two minutes at most), so an
// end-to-end test holds recognitions in progress for as long as it needs them.
void hold_recognition_for_test() {
#if QUORLIN_TEST_HOOKS
  const char* release = std::getenv("QL_TEST_HOLD_OCR");
  if (!release || !*release) return;
  debug_log("test: recognition held");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code ec;
  while (!std::filesystem::exists(release, ec) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
#endif
}

json recognised(const ImageBytes& bytes, const OcrEngines& engines) {
  if (!bytes) return json{{"error", bytes.error().message}};
  return ocr_image_answer(ocr_image_job(bytes.value(), engines));
}

}  // namespace

void start_ocr_image(App& app, const OcrEngines& engines, const OcrImagePayload& payload,
                     const Reply& reply) {
  TaskPool& blocking = app.blocking();
  if (payload.data || payload.path || !payload.url) {
    // Decoding or reading the bytes is part of the job: the task thread only hands it over.
    answer_from_job(blocking, reply, kCommand, [&app, payload, engines]() -> Result<json> {
      expect_pool(app.blocking(), "a recognition");
      hold_recognition_for_test();
      QL_TRY_ASSIGN(ImageBytes bytes, obtain_image_bytes(payload));
      return recognised(bytes, engines);
    });
    return;
  }
  // The download waits on the network thread; what it brought is recognised on the pool.
  answer_from_request(
      app, image_download_request(*payload.url),
      [&app, engines](const HttpResult& outcome) -> Result<json> {
        expect_pool(app.blocking(), "a recognition");
        QL_TRY_ASSIGN(ImageBytes bytes, downloaded_image_bytes(outcome));
        return recognised(bytes, engines);
      },
      reply, kCommand, &blocking);
}

Result<void> add_ocr_commands(CommandTable& table, OcrEngines engines) {
  using PayloadArg = arg::Record<OcrImagePayload, read_ocr_image_payload>;
  return table.add({deferred_command(
      kCommand, Runs::task,
      [engines = std::move(engines)](App& app, const Reply& reply, const OcrImagePayload& payload) {
        start_ocr_image(app, engines, payload, reply);
      },
      arg::key<PayloadArg>("payload"))});
}

}  // namespace ql
