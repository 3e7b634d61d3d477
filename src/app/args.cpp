/*
 * Turns JSON argument values into C++ values or a refusal text. The kind readers give only the
 * reason; ArgReader looks the member up and wraps that reason with the command and key names.
 */
#include "app/args.hpp"

#include "core/concat.hpp"

namespace ql {
namespace arg {

std::string too_large_text(std::size_t bytes, std::size_t most) {
  return concat("invalid length ", std::to_string(bytes), ", expected at most ",
                std::to_string(most), " bytes");
}

Result<void> expect_at_most(const json& value, std::size_t most) {
  const std::size_t bytes = json_payload_bytes(value);
  if (bytes > most) return fail(too_large_text(bytes, most));
  return {};
}

Result<std::string> read_string(const json& value, std::size_t most) {
  if (!value.is_string()) return fail(invalid_type_text(value, "a string"));
  // Taken by reference, so an oversized text is refused before it is copied. The bound counts
  // bytes, not characters, and is inclusive: with a bound of 1048576, that many bytes pass and one
  // more fails.
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() > most) return fail(too_large_text(text.size(), most));
  return text;
}

Result<bool> Bool::read(const json& value) {
  if (!value.is_boolean()) return fail(invalid_type_text(value, "a boolean"));
  return value.get<bool>();
}

Result<double> Number::read(const json& value) {
  if (!value.is_number()) return fail(invalid_type_text(value, "f64"));
  return value.get<double>();
}

}  // namespace arg

std::string missing_key_text(std::string_view command, std::string_view key) {
  return concat("command ", command, " missing required key ", key);
}

std::string invalid_arg_text(std::string_view command, std::string_view key,
                             std::string_view reason) {
  return concat("invalid args `", key, "` for command `", command, "`: ", reason);
}

std::string abnormal_end_text(std::string_view command) {
  return concat("command ", command, " ended abnormally");
}

const json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  // The pointer leads into the caller's arguments, so it is valid only while they live unchanged.
  // A member holding null is still found; its kind decides what null means.
  return it == args_.end() ? nullptr : &*it;
}

}  // namespace ql
