#include "ocr/ppocr/ppocr_recognize.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "core/usable_cores.hpp"

namespace ql::ocr {
namespace {

constexpr int kMinLineWidth = 8;  // the model needs at least one output step

int line_width(const cv::Mat& line, int height) {
  const double w = std::ceil(static_cast<double>(height) * line.cols / std::max(1, line.rows));
  return static_cast<int>(std::clamp(w, static_cast<double>(kMinLineWidth), 1e6));
}

// The model's input value of each 8-bit channel value: -1 to 1.
struct ChannelScale {
  float value[256];
  ChannelScale() {
    for (int v = 0; v < 256; ++v) value[v] = (static_cast<float>(v) / 255.0f - 0.5f) / 0.5f;
  }
};

// The columns of the line (CV_8UC3) that hold ink: some pixel on the side of the line's
// Otsu threshold that fewer pixels take, whether the text is dark on light or light on dark.
std::vector<std::uint8_t> ink_columns(const cv::Mat& line) {
  cv::Mat grey, above;
  cv::cvtColor(line, grey, cv::COLOR_RGB2GRAY);
  cv::threshold(grey, above, 0, 1, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const auto light = static_cast<std::size_t>(cv::countNonZero(above));
  const std::uint8_t ink = light * 2 <= above.total() ? 1 : 0;
  std::vector<std::uint8_t> columns(static_cast<std::size_t>(line.cols), 0);
  for (int y = 0; y < above.rows; ++y) {
    const auto* row = above.ptr<std::uint8_t>(y);
    for (int x = 0; x < above.cols; ++x) columns[x] |= row[x] == ink ? 1 : 0;
  }
  return columns;
}

// Writes the line, resized to height x width, into a padded batch slot of width slot_width
// as normalised B, G, R planes (the rest of the slot stays 0), and returns its ink columns.
std::vector<std::uint8_t> fill_slot(const cv::Mat& line, int height, int width, int slot_width,
                                    const ChannelScale& scale, float* slot) {
  cv::Mat resized;
  cv::resize(line, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  const std::size_t plane = static_cast<std::size_t>(height) * slot_width;
  for (int y = 0; y < height; ++y) {
    const auto* row = resized.ptr<cv::Vec3b>(y);
    float* blue = slot + static_cast<std::size_t>(y) * slot_width;
    float* green = blue + plane;
    float* red = green + plane;
    for (int x = 0; x < width; ++x) {
      blue[x] = scale.value[row[x][2]];
      green[x] = scale.value[row[x][1]];
      red[x] = scale.value[row[x][0]];
    }
  }
  return ink_columns(resized);
}

}  // namespace

cv::Mat crop_text_line(const cv::Mat& rgb, const Quad& quad) {
  const auto distance = [](cv::Point2f a, cv::Point2f b) {
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  const int width = std::max(
      1, static_cast<int>(std::max(distance(quad[0], quad[1]), distance(quad[3], quad[2]))));
  const int height = std::max(
      1, static_cast<int>(std::max(distance(quad[0], quad[3]), distance(quad[1], quad[2]))));
  const cv::Point2f from[4] = {quad[0], quad[1], quad[2], quad[3]};
  const cv::Point2f to[4] = {{0.0f, 0.0f},
                             {static_cast<float>(width), 0.0f},
                             {static_cast<float>(width), static_cast<float>(height)},
                             {0.0f, static_cast<float>(height)}};
  cv::Mat line;
  cv::warpPerspective(rgb, line, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
                      cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  if (static_cast<float>(line.rows) >= 1.5f * static_cast<float>(line.cols)) {
    cv::Mat upright;
    cv::rotate(line, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
    return upright;
  }
  return line;
}

namespace {

struct Run {
  std::size_t first = 0, last = 0;  // into the lines ordered by width
};

// The runs in order of width: one takes the following lines while they are close in width
// and the padded input stays within bounds; a single line always forms a run of its own.
std::vector<Run> plan_runs(const std::vector<int>& widths, const std::vector<std::size_t>& order,
                           const RecognitionParams& params, int height) {
  std::vector<Run> runs;
  for (std::size_t first = 0; first < order.size();) {
    const int narrowest = widths[order[first]];
    std::size_t last = first + 1;
    while (last < order.size() && last - first < params.max_batch) {
      const int w = widths[order[last]];
      const std::size_t elements = (last - first + 1) * 3u * height * static_cast<std::size_t>(w);
      if (static_cast<float>(w) > params.max_width_spread * static_cast<float>(narrowest) ||
          elements > params.max_batch_elements) {
        break;
      }
      ++last;
    }
    runs.push_back({first, last});
    first = last;
  }
  return runs;
}

// The time during which at least one run was inside the runtime, however many overlapped.
class BusyClock {
 public:
  void enter() {
    std::lock_guard lock(mutex_);
    if (active_++ == 0) since_ = std::chrono::steady_clock::now();
  }
  void leave() {
    std::lock_guard lock(mutex_);
    if (--active_ == 0)
      seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
  }
  double seconds() const { return seconds_; }

 private:
  std::mutex mutex_;
  int active_ = 0;
  std::chrono::steady_clock::time_point since_;
  double seconds_ = 0.0;
};

}  // namespace

std::size_t default_concurrent_runs() {
  return usable_cores() >= 4 ? 2 : 1;
}

Result<std::vector<Recognition>> recognize_lines(const ort::Model& model,
                                                 const CtcDictionary& dictionary,
                                                 const std::vector<cv::Mat>& lines,
                                                 const RecognitionParams& params,
                                                 double& runtime_seconds) {
  const int height = params.height;
  std::vector<int> widths(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) widths[i] = line_width(lines[i], height);
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
  const std::vector<Run> runs = plan_runs(widths, order, params, height);

  std::vector<Recognition> results(lines.size());
  const ChannelScale scale;
  BusyClock busy;
  std::atomic<std::size_t> next_run{0};
  // The first failure stops every worker; a thrown exception goes on to the caller, as it
  // would from one run at a time, rather than ending the process on a worker thread.
  std::atomic<bool> stopped{false};
  std::mutex failure_mutex;
  std::optional<Error> failure;
  std::exception_ptr thrown;
  const auto fail_with = [&](Error error) {
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::move(error);
    stopped = true;
  };

  // Each worker takes the next run until none is left; every run writes only its own lines'
  // results, so the workers share nothing else.
  const auto runs_in_turn = [&] {
    std::vector<float> input;
    for (std::size_t r = next_run++; r < runs.size() && !stopped; r = next_run++) {
      const auto [first, last] = runs[r];
      const std::size_t batch = last - first;
      const int slot_width = widths[order[last - 1]];
      const std::size_t slot = 3u * height * static_cast<std::size_t>(slot_width);
      input.assign(batch * slot, 0.0f);
      std::vector<std::vector<std::uint8_t>> ink(batch);
      for (std::size_t i = 0; i < batch; ++i) {
        const std::size_t index = order[first + i];
        ink[i] = fill_slot(lines[index], height, widths[index], slot_width, scale,
                           input.data() + i * slot);
      }

      busy.enter();
      auto output = model.run(input, {static_cast<std::int64_t>(batch), 3, height, slot_width});
      busy.leave();
      if (!output) return fail_with(output.error());
      const auto& shape = output->shape();
      if (shape.size() != 3 || shape[0] != static_cast<std::int64_t>(batch) || shape[1] < 1 ||
          shape[2] != static_cast<std::int64_t>(dictionary.classes())) {
        return fail_with(Error{"unexpected recognition output shape"});
      }
      const auto steps = static_cast<std::size_t>(shape[1]);
      const std::size_t per_line = steps * dictionary.classes();
      for (std::size_t i = 0; i < batch; ++i) {
        const LineColumns columns{ink[i],
                                  static_cast<double>(slot_width) / static_cast<double>(steps),
                                  static_cast<double>(height)};
        results[order[first + i]] = ctc_decode(output->data().subspan(i * per_line, per_line),
                                               steps, dictionary, columns, params.spaces);
      }
    }
  };
  const auto work = [&] {
    try {
      runs_in_turn();
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!thrown) thrown = std::current_exception();
      stopped = true;
    }
  };

  const std::size_t workers =
      std::clamp<std::size_t>(params.concurrent_runs, 1, std::max<std::size_t>(runs.size(), 1));
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
  runtime_seconds += busy.seconds();
  if (thrown) std::rethrow_exception(thrown);
  if (failure) return *failure;
  return results;
}

}  // namespace ql::ocr
