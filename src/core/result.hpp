#pragma once
// Errors travel as values: most failures here end up as a text shown by a page, so a
// result is either a value or that text (or a richer error type where callers need it).
#include <string>
#include <utility>
#include <variant>

namespace ql {

struct Error {
  std::string message;
};

inline Error fail(std::string message) {
  return Error{std::move(message)};
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(data_); }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const T* operator->() const { return &std::get<0>(data_); }
  const T& operator*() const& { return std::get<0>(data_); }

  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace ql

// Early returns for results, inside a function whose own result can hold the error:
//   QL_TRY(write_marker(path));                 // on failure, returns the error
//   QL_TRY_ASSIGN(auto bytes, read_file(path));  // on success, bytes holds the value
#define QL_TRY(expression)                                         \
  do {                                                             \
    auto ql_try_result_ = (expression);                            \
    if (!ql_try_result_) return std::move(ql_try_result_).error(); \
  } while (false)

#define QL_TRY_CONCAT_(a, b) a##b
#define QL_TRY_NAME_(line) QL_TRY_CONCAT_(ql_try_result_, line)
#define QL_TRY_ASSIGN(declaration, expression) \
  QL_TRY_ASSIGN_(QL_TRY_NAME_(__LINE__), declaration, expression)
#define QL_TRY_ASSIGN_(result, declaration, expression) \
  auto result = (expression);                           \
  if (!result) return std::move(result).error();        \
  declaration = std::move(result).value()
