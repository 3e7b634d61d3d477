#pragma once
// A private D-Bus session bus, so both programs meet the same bus and nothing starts one
// behind the harness's back.
#include <sys/types.h>

#include <memory>
#include <string>

namespace ql::bench {

class SessionBus {
 public:
  static std::unique_ptr<SessionBus> start(const std::string& runtime_dir, std::string* error);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  SessionBus(pid_t pid, std::string address) : pid_(pid), address_(std::move(address)) {}
  pid_t pid_;
  std::string address_;
};

}  // namespace ql::bench
