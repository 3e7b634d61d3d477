#pragma once
// Jobs handed to a pool for a call: waited for, or answering the call themselves. A job that
// ends abnormally (it throws) is reported as the call's failure with the command named, never
// passed on as an exception.
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <utility>

#include "app/args.hpp"
#include "app/command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/task_pool.hpp"

namespace ql {

// The job's own value (often a Result itself, which stays the inner one), or the abnormal end
// as the outer error.
template <typename T>
Result<T> await_job(std::future<T>& job, std::string_view command) {
  try {
    return job.get();
  } catch (const std::exception& error) {
    return fail(abnormal_end_text(command) + ": " + error.what());
  } catch (...) {
    return fail(abnormal_end_text(command));
  }
}

// Runs work on pool and answers reply with what it returns; nothing waits for it. A job the
// pool drops on the way out leaves the reply unanswered.
inline void answer_from_job(TaskPool& pool, const Reply& reply, std::string command,
                            std::function<Result<json>()> work, Lane lane = Lane::queued) {
  pool.post(
      [reply, command = std::move(command), work = std::move(work)] {
        try {
          answer(reply, work());
        } catch (const std::exception& error) {
          reply.reject(abnormal_end_text(command) + ": " + error.what());
        } catch (...) {
          reply.reject(abnormal_end_text(command));
        }
      },
      lane);
}

}  // namespace ql
