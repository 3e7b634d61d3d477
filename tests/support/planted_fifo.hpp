#pragma once
// A FIFO planted where the program expects a file of its own. Opening a FIFO for only
// reading or only writing waits for the other side; code that opens it that way hangs.
#include <chrono>
#include <filesystem>
#include <functional>

namespace ql::test {

class PlantedFifo {
 public:
  explicit PlantedFifo(std::filesystem::path path);  // throws when mkfifo fails

  // Runs call on a thread of its own and reports whether it returned within the bound. A
  // call still waiting then is released by opening the FIFO from this side, so a failing
  // test ends instead of hanging.
  bool call_returns(const std::function<void()>& call,
                    std::chrono::seconds bound = std::chrono::seconds(20)) const;

 private:
  std::filesystem::path path_;
};

}  // namespace ql::test
