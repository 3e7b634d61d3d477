#include "app/app.hpp"

namespace ql {

App::App(const AppConfig& config, std::shared_ptr<HttpClient> client, WindowHost& windows,
         platform::Desktop& desktop, std::function<void(int)> request_exit)
    : config_(config),
      state_(std::move(client)),
      windows_(windows),
      desktop_(desktop),
      blocking_(2, "ql-blocking"),
      tasks_(4, "ql-task"),
      request_exit_(std::move(request_exit)) {}

}  // namespace ql
