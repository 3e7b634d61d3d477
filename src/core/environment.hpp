#pragma once
// The process environment as it was when the program started. It is copied once, before any
// thread starts; the parts of the program that are configured through it read the copy, so
// nothing depends on the environment changing later (and the program never changes its own
// environment once threads run: glibc's setenv races every getenv on other threads).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ql {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string, std::less<>> variables)
      : variables_(std::move(variables)) {}

  // Every variable of this process now.
  static Environment of_process();

  // The value of a variable that is set (it may be empty).
  std::optional<std::string> get(std::string_view name) const;
  // The value of a variable that is set and not empty.
  std::optional<std::string> non_empty(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace ql
