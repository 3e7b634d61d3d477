#pragma once
// Work held until something has happened once (the main page's first load): what comes before
// it waits, in order; what comes after runs at once. Used on one thread (the loop's).
#include <functional>
#include <vector>

namespace ql {

class OnceGate {
 public:
  void when_open(std::function<void()> then) {
    if (open_)
      then();
    else
      waiting_.push_back(std::move(then));
  }

  // Opens for good; a later call does nothing.
  void open() {
    if (open_) return;
    open_ = true;
    // A waiter may ask again (a window built from another's work): taken first.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& then : waiting) then();
  }

  bool is_open() const { return open_; }

 private:
  bool open_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace ql
