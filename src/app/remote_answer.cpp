#include "app/remote_answer.hpp"

#include <exception>
#include <utility>

#include "app/args.hpp"
#include "core/concat.hpp"

namespace ql {

void answer_from_request(App& app, const HttpRequest& request, ReadHttpOutcome read,
                         const Reply& reply, std::string command) {
  const auto& client = app.state().http_client;
  if (!client) {
    reply.reject("http client unavailable");
    return;
  }
  TaskPool& tasks = app.tasks();
  client->start(request, [&tasks, read = std::move(read), reply,
                          command = std::move(command)](HttpResult outcome) {
    tasks.post([read, reply, command, outcome = std::move(outcome)] {
      try {
        answer(reply, read(outcome));
      } catch (const std::exception& error) {
        reply.reject(concat(abnormal_end_text(command), ": ", error.what()));
      } catch (...) {
        reply.reject(abnormal_end_text(command));
      }
    });
  });
}

}  // namespace ql
