#pragma once
// One page call of a native command, and the reply that answers it exactly once.
#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace ql {

// A reply may be answered from any thread; the answer is always delivered on the event-loop
// thread. The first answer wins; later ones are dropped.
class Reply {
 public:
  using Sink = std::function<void(bool ok, std::string payload)>;  // payload: JSON text or error

  Reply() = default;
  explicit Reply(Sink sink);

  void resolve(const json& value) const;
  void resolve(const ordered_json& value) const;
  void reject(const std::string& message) const;
  bool answered() const;

 private:
  struct State;
  void deliver(bool ok, std::string payload) const;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;
  json args;           // always an object (an absent argument record reads as {})
  std::string window;  // the calling window's label, taken from the view that sent it
  Reply reply;
};

}  // namespace ql
