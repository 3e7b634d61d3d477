// ql_hostile_bench: the hostile cases one at a time, each in a process of its own so that
// /usr/bin/time -v gives the case's peak memory.
//
//   ql_hostile_bench images DIR            writes the hostile image files into DIR
//   ql_hostile_bench job FILE              runs the ocr_image job on the file (local engine,
//                                          then the system-OCR fall-back) and prints the outcome
//   ql_hostile_bench reply CASE [N]        serves the hostile reply CASE from a loopback
//                                          server to N engine calls at once (default 1)
//
// Reply cases: youdao-deep (an error code nested 100 000 deep), google-brackets (8 MiB of
// "[").
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/http_client.hpp"
#include "core/openmp_limit.hpp"
#include "hostile_images.hpp"
#include "ocr/command/ocr_command.hpp"
#include "ocr/module/module_engines.hpp"
#include "support/loopback_server.hpp"
#include "translate/free_engines.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ql_hostile_bench images DIR | job FILE | reply youdao-deep|google-brackets [N]\n";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  std::cout << path.string() << ": " << bytes.size() << " bytes\n";
}

int write_images(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // A blank first frame, so the local engine finds nothing and the fall-back runs.
  write_file(dir / "gif-30-frames.gif", ql::test::gif_with_later_frames(400, 300, 8000, 8000, 30));
  write_file(dir / "gif-100-frames.gif",
             ql::test::gif_with_later_frames(400, 300, 8000, 8000, 100));
  write_file(dir / "jpeg-1000-scans.jpg", ql::test::jpeg_with_repeated_last_scan(8000, 8000, 1000));
  return 0;
}

int run_job(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto start = std::chrono::steady_clock::now();
  auto outcome = ql::ocr_image_job(
      bytes.str(), ql::module_ocr_engines(ql::ocr_setup(ql::Environment::of_process())));
  std::cout << "job: " << (outcome ? "text \"" + outcome.value() + "\"" : outcome.error().message)
            << "\nseconds: " << seconds_since(start) << "\npeak MiB: " << peak_rss_mib() << "\n";
  return 0;
}

int run_reply(const std::string& name, int calls) {
  ql::test::bypass_proxies_for_loopback();
  ql::test::LoopbackServer server;
  std::string path, body;
  if (name == "youdao-deep") {
    path = "/trans";
    body = R"({"errorCode":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  } else if (name == "google-brackets") {
    path = "/translate_a/single";
    body = std::string(8u << 20, '[');
  } else {
    std::cerr << kUsage;
    return 2;
  }
  server.set_standing_reply(path, ql::test::MockReply::json(body));
  auto client = ql::HttpClient::create();
  if (!client) {
    std::cerr << client.error().message << "\n";
    return 1;
  }
  ql::EngineHosts hosts;
  hosts.google = hosts.youdao = server.base_url();
  std::atomic<std::uint64_t> google_stamp{0}, youdao_stamp{0};
  const ql::EngineContext ctx{*client.value(), hosts, [] { return std::uint64_t{0}; }, google_stamp,
                              youdao_stamp};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> answers(static_cast<std::size_t>(calls));
  std::vector<std::thread> threads;
  for (int i = 0; i < calls; ++i) {
    threads.emplace_back([&, i] {
      auto result = path == "/trans" ? ql::translate_youdao(ctx, "hello", "zh-CN")
                                     : ql::translate_google_free(ctx, "hello", "zh-CN");
      answers[static_cast<std::size_t>(i)] = result ? result->text : result.error().message;
    });
  }
  for (auto& thread : threads) thread.join();
  std::cout << "answer: " << answers.front().substr(0, 80) << "\nseconds: " << seconds_since(start)
            << "\npeak MiB: " << peak_rss_mib() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The OpenMP runtime, linked here with the engines, reads its limit as it loads, before
  // main: without the limit the program sets, the bench starts itself again with it.
  if (!std::getenv("OMP_THREAD_LIMIT")) {
    ql::limit_openmp_to_one_thread();
    execv("/proc/self/exe", argv);
    std::perror("re-exec with the OpenMP limit");
    return 2;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "images") return write_images(args[1]);
  if (args.size() == 2 && args[0] == "job") return run_job(args[1]);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "reply") {
    return run_reply(args[1], args.size() == 3 ? std::atoi(args[2].c_str()) : 1);
  }
  std::cerr << kUsage;
  return 2;
}
