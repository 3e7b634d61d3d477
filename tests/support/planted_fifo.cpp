#include "support/planted_fifo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace ql::test {

PlantedFifo::PlantedFifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
}

bool PlantedFifo::call_returns(const std::function<void()>& call,
                               std::chrono::seconds bound) const {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread runner([&] {
    call();
    done.set_value();
  });
  const bool in_time = returned.wait_for(bound) == std::future_status::ready;
  int release = -1;
  // Both ends at once: opening read-write never waits, and it lets a waiting reader or
  // writer of the other kind through.
  if (!in_time) release = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  runner.join();
  if (release >= 0) ::close(release);
  return in_time;
}

}  // namespace ql::test
