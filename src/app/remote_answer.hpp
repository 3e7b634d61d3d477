#pragma once
// Answering a call with one HTTP request: the transfer waits on the client's network thread
// and the reply is read on a pool's thread, so a slow or silent server holds no thread.
#include <functional>

#include "app/app.hpp"
#include "app/command.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

using ReadHttpOutcome = std::function<Result<json>(const HttpResult&)>;

// `read` turns the outcome, failed or not, into the call's answer; what it throws rejects the
// call with `command` named. It runs on `readers`, app.tasks() when none is given (a read that
// recognises an image runs on app.blocking()).
void answer_from_request(App& app, const HttpRequest& request, ReadHttpOutcome read,
                         const Reply& reply, std::string command, TaskPool* readers = nullptr);

}  // namespace ql
