#pragma once
// Waiting for a job handed to a pool. A job that ends abnormally (it throws) is reported as
// the call's failure with the command named, never passed on as an exception.
#include <exception>
#include <future>
#include <string>
#include <string_view>

#include "app/args.hpp"
#include "core/result.hpp"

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

}  // namespace ql
