#include "app/app.hpp"

namespace ql {

App::App(const AppConfig& config, std::shared_ptr<HttpClient> client, WindowHost& windows,
         platform::Desktop& desktop, std::function<void(int)> request_exit)
    : config_(config),
      state_(std::move(client)),
      windows_(windows),
      desktop_(desktop),
      blocking_(2, "ql-blocking", 1),
      interactive_(3, "ql-interactive"),
      tasks_(4, "ql-task"),
      request_exit_(std::move(request_exit)) {}

void App::run_until_closed(std::function<void(std::stop_token)> body) {
  until_closed_.emplace_back(std::move(body));
}

App::~App() {
  // Members go in reverse order, but these threads read the state and the pools declared
  // before them: they are stopped first, explicitly.
  for (std::jthread& thread : until_closed_) thread.request_stop();
  until_closed_.clear();
  // The way out waits for nothing queued and for no remote service: queued work is dropped,
  // transfers in flight end at once, and only the jobs already running are waited for.
  interactive_.stop();
  blocking_.stop();
  tasks_.stop();
  if (state_.http_client) state_.http_client->shut_down();
}

}  // namespace ql
