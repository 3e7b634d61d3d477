#include "ocr/command/ocr_command.hpp"

#include <future>
#include <memory>

#include "app/jobs.hpp"
#include "core/debug_log.hpp"
#include "core/utf8.hpp"

namespace ql {

Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines) {
  const OcrImage image = engines.decode(bytes);
  auto local = engines.local(image);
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

Result<json> ocr_image(App& app, const OcrEngines& engines, const OcrImagePayload& payload) {
  QL_TRY_ASSIGN(ImageBytes bytes, obtain_image_bytes(payload, app.state().http_client.get()));
  if (!bytes) return json{{"error", bytes.error().message}};
  // The bytes move into the job; nothing of them outlives the call.
  auto image = std::make_shared<std::string>(std::move(bytes).value());
  std::future<Result<std::string>> job =
      app.blocking().submit([image, &engines] { return ocr_image_job(*image, engines); });
  QL_TRY_ASSIGN(Result<std::string> outcome, await_job(job, "ocr_image"));
  return ocr_image_answer(outcome);
}

Result<void> add_ocr_commands(CommandTable& table, OcrEngines engines) {
  using PayloadArg = arg::Record<OcrImagePayload, read_ocr_image_payload>;
  return table.add({command(
      "ocr_image", Runs::task,
      [engines = std::move(engines)](App& app, const OcrImagePayload& payload) {
        return ocr_image(app, engines, payload);
      },
      arg::key<PayloadArg>("payload"))});
}

}  // namespace ql
