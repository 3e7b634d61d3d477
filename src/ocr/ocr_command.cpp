/*
 * Answers the OCR command: reads the payload, obtains the image bytes, recognises them in a
 * blocking job and turns the outcome into a reply. An unreadable payload or an exception from the
 * job rejects the call, while a recognition failure resolves it with an error field.
 */
#include "ocr/ocr_command.hpp"

#include <exception>
#include <future>
#include <memory>

#include "ocr/ocr_image_source.hpp"
#include "ocr/ocr_text.hpp"
#include "ocr/rapid_ocr.hpp"
#include "ocr/win_ocr.hpp"
#include "shell/args.hpp"
#include "shell/debug_log.hpp"

namespace ql {

OcrEngines default_ocr_engines() {
  return {[](const ocr::DecodedImage& image) { return rapid_ocr_recognize(image); },
          [](const ocr::DecodedImage& image) { return win_ocr_recognize(image); }};
}

Result<std::string> ocr_image_job(std::string_view bytes, const OcrEngines& engines) {
  const ocr::DecodedImage image = ocr::decode_image(bytes);
  auto local = engines.local(image);
  if (!local) {
    debug_log("rapidocr 无结果/失败 → 回退 WinOCR：" + local.error().message);
    return engines.fallback(image);
  }
  // Text of nothing but white space counts as no result. The fall-back's own outcome is returned
  // unchecked, and ocr_image_answer handles a blank one.
  if (ocr::trim_white_space(local->fullText).empty()) {
    debug_log("rapidocr 返回空文本 → 回退 WinOCR");
    return engines.fallback(image);
  }
  // Handed on untrimmed; ocr_image_answer trims it.
  return std::move(local.value().fullText);
}

json ocr_image_answer(const Result<std::string>& outcome) {
  if (!outcome) return json{{"error", outcome.error().message}};
  std::string text = ocr::trim_white_space(outcome.value());
  if (text.empty()) return json{{"error", "图片中未识别到文字，试试清晰度更高的图"}};
  return json{{"text", std::move(text)}};
}

void ocr_image(App& app, CommandCall call) {
  run_guarded(call, [&] {
    using PayloadArg = arg::Record<OcrImagePayload, read_ocr_image_payload>;
    auto payload = ArgReader(call.name, call.args).read(arg::key<PayloadArg>("payload"));
    if (!payload) {
      call.reply.reject(payload.error().message);
      return;
    }
    ImageSourceOutcome source = obtain_image_bytes(payload.value(), *app.state().http_client);
    if (auto* reject = std::get_if<RejectCall>(&source)) {
      call.reply.reject(reject->text);
      return;
    }
    if (auto* answer = std::get_if<AnswerError>(&source)) {
      call.reply.resolve(json{{"error", answer->text}});
      return;
    }
    // The bytes move into the job; nothing of them outlives the call.
    auto bytes = std::make_shared<std::string>(std::move(std::get<ImageBytes>(source).bytes));
    // The job captures its own share of the bytes, which keeps the view given to ocr_image_job
    // valid while it runs.
    std::future<Result<std::string>> job =
        app.blocking().submit([bytes]() { return ocr_image_job(*bytes, default_ocr_engines()); });
    try {
      // get() waits for the job and rethrows what it threw, so it has to stand inside the try.
      call.reply.resolve(ocr_image_answer(job.get()));
    } catch (const std::exception& error) {
      call.reply.reject(abnormal_end_text("ocr_image") + ": " + error.what());
    } catch (...) {
      call.reply.reject(abnormal_end_text("ocr_image"));
    }
  });
}

}  // namespace ql
