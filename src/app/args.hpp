#pragma once
// Reading a command's named arguments. Arguments are read one at a time in the order the
// command declares them, so when several are bad the first one is the one named. A failure
// is the whole refusal text the page sees:
//   invalid args `KEY` for command `NAME`: REASON
// REASON is "command NAME missing required key KEY" or the kind reader's own text.
//
// Each kind has a bound, `max_bytes`, far beyond what any command needs (what a value
// carries is counted by json_payload_bytes). A text, list or free value past it is refused
// before anything is built from it, with the REASON "invalid length N, expected at most M
// bytes": a text of 100 MB is never copied, handed to an engine or sent on to a page. A
// record is bounded by its shape (record_reader.hpp).
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql::arg {

// A text: more than any engine takes in one request, and than a user selects or copies.
inline constexpr std::size_t kMaxTextBytes = 1u << 20;
// An image as base64 text or a data URL: the largest file OCR reads (64 MiB) as base64, with
// room for a data URL's prefix.
inline constexpr std::size_t kMaxImageTextBytes = 96u << 20;
// A free JSON value, and a list.
inline constexpr std::size_t kMaxValueBytes = 8u << 20;

// "invalid length N, expected at most M bytes"
std::string too_large_text(std::size_t bytes, std::size_t most);

// The refusal of a value that carries more than `most`, or nothing.
Result<void> expect_at_most(const json& value, std::size_t most);

// The string of a JSON string of at most `most` bytes.
Result<std::string> read_string(const json& value, std::size_t most);

// A kind says how one JSON value becomes a C++ value; its error is the reason text only.
template <std::size_t Bytes>
struct Text {
  using value_type = std::string;
  static constexpr std::size_t max_bytes = Bytes;
  static Result<value_type> read(const json& value) { return read_string(value, Bytes); }
};

using String = Text<kMaxTextBytes>;
using ImageText = Text<kMaxImageTextBytes>;  // an image as base64 text or a data URL

struct Bool {
  using value_type = bool;
  static constexpr std::size_t max_bytes = 1;
  static Result<value_type> read(const json& value);
};

// A JSON number read as a 64-bit float; integers are accepted.
struct Number {
  using value_type = double;
  static constexpr std::size_t max_bytes = 1;
  static Result<value_type> read(const json& value);
};

// Any JSON value at all.
struct Value {
  using value_type = json;
  static constexpr std::size_t max_bytes = kMaxValueBytes;
  static Result<value_type> read(const json& value) {
    QL_TRY(expect_at_most(value, max_bytes));
    return value;
  }
};

// The kind K, or absent: a missing member and a null member both read as nullopt.
template <typename K>
struct Optional {
  using value_type = std::optional<typename K::value_type>;
  static constexpr bool may_be_absent = true;
  static constexpr std::size_t max_bytes = K::max_bytes;
  static Result<value_type> read(const json& value) {
    if (value.is_null()) return value_type{};
    QL_TRY_ASSIGN(auto inner, K::read(value));
    return value_type{std::move(inner)};
  }
};

// A JSON array whose every element is read by the kind K; the first bad one decides.
template <typename K>
struct Sequence {
  using value_type = std::vector<typename K::value_type>;
  static constexpr std::size_t max_bytes = kMaxValueBytes;
  static Result<value_type> read(const json& value) {
    if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
    QL_TRY(expect_at_most(value, max_bytes));
    value_type items;
    items.reserve(value.size());
    for (const json& element : value) {
      QL_TRY_ASSIGN(auto item, K::read(element));
      items.push_back(std::move(item));
    }
    return items;
  }
};

// A record read by its own rules: Read turns the member's value into T or gives the reason,
// and bounds it (read_record bounds it by its shape); Bytes is that bound, for a record that
// holds this one.
template <typename T, Result<T> (*Read)(const json&), std::size_t Bytes = kMaxValueBytes>
struct Record {
  using value_type = T;
  static constexpr std::size_t max_bytes = Bytes;
  static Result<value_type> read(const json& value) { return Read(value); }
};

template <typename K>
concept MayBeAbsent = requires {
  K::may_be_absent;
};

// One declared argument: its key and its kind.
template <typename K>
struct Arg {
  std::string_view key;
};

template <typename K>
constexpr Arg<K> key(std::string_view name) {
  return Arg<K>{name};
}

}  // namespace ql::arg

namespace ql {

std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_arg_text(std::string_view command, std::string_view key,
                             std::string_view reason);

class ArgReader {
 public:
  // args that are not a JSON object have no members: every argument reads as missing.
  ArgReader(std::string_view command, const json& args) : command_(command), args_(args) {}

  template <typename K>
  Result<typename K::value_type> read(arg::Arg<K> one) const {
    const json* member = find(one.key);
    if (member == nullptr) {
      if constexpr (arg::MayBeAbsent<K>) {
        return typename K::value_type{};
      } else {
        return fail(invalid_arg_text(command_, one.key, missing_key_text(command_, one.key)));
      }
    }
    auto value = K::read(*member);
    if (!value) return fail(invalid_arg_text(command_, one.key, value.error().message));
    return value;
  }

  // Reads every declared argument in order and stops at the first bad one.
  template <typename... K>
  Result<std::tuple<typename K::value_type...>> read_all(arg::Arg<K>... declared) const {
    return read_in_order(std::index_sequence_for<K...>{}, declared...);
  }

 private:
  const json* find(std::string_view key) const;

  template <std::size_t... I, typename... K>
  Result<std::tuple<typename K::value_type...>> read_in_order(std::index_sequence<I...>,
                                                              arg::Arg<K>... declared) const {
    std::tuple<std::optional<typename K::value_type>...> slots;
    std::optional<Error> first_error;
    [[maybe_unused]] auto read_one = [&](auto& slot, auto one) {
      if (first_error) return;
      auto value = read(one);
      if (value) {
        slot.emplace(std::move(value).value());
      } else {
        first_error = value.error();
      }
    };
    (read_one(std::get<I>(slots), declared), ...);  // a comma fold runs left to right
    if (first_error) return *first_error;
    return std::tuple<typename K::value_type...>{std::move(*std::get<I>(slots))...};
  }

  std::string_view command_;
  const json& args_;
};

// Answers a reply with a body's result: its value resolves, its error text rejects.
template <typename T>
void answer(const Reply& reply, const Result<T>& result) {
  if (result) {
    reply.resolve(result.value());
  } else {
    reply.reject(result.error().message);
  }
}

// The text a call is rejected with when its body throws something that is not an exception.
std::string abnormal_end_text(std::string_view command);

// Runs fn (which answers the call itself); anything it throws becomes the call's rejection,
// so a failing body never takes down the loop or a worker thread.
template <typename F>
void run_guarded(const CommandCall& call, F&& fn) {
  const Reply reply = call.reply;  // fn may move the call away
  const std::string command = call.name;
  try {
    std::forward<F>(fn)();
  } catch (const std::exception& error) {
    reply.reject(error.what());
  } catch (...) {
    reply.reject(abnormal_end_text(command));
  }
}

// Reads the declared arguments, then runs body(values...) and answers with what it returns.
// An argument error answers the call and the body does not run.
template <typename Body, typename... K>
void run_command(const CommandCall& call, Body&& body, arg::Arg<K>... declared) {
  run_guarded(call, [&] {
    auto values = ArgReader(call.name, call.args).read_all(declared...);
    if (!values) {
      call.reply.reject(values.error().message);
      return;
    }
    answer(call.reply, std::apply(std::forward<Body>(body), std::move(values).value()));
  });
}

}  // namespace ql
