/*
 * Chains an HTTP transfer to a pool job that reads its outcome and answers the call.
 */
#include "app/remote_answer.hpp"

#include <utility>

#include "app/jobs.hpp"

namespace ql {

void answer_from_request(App& app, const HttpRequest& request, ReadHttpOutcome read,
                         const Reply& reply, std::string command, TaskPool* readers) {
  const auto& client = app.state().http_client;
  if (!client) {
    reply.reject("http client unavailable");
    return;
  }
  // The callback below holds the pool by reference, so the pool must still exist when the transfer
  // ends.
  TaskPool& pool = readers ? *readers : app.tasks();
  client->start(request, [&pool, read = std::move(read), reply,
                          command = std::move(command)](HttpResult outcome) {
    answer_from_job(pool, reply, command,
                    [read, outcome = std::move(outcome)] { return read(outcome); });
  });
}

}  // namespace ql
