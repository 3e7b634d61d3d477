/*
 * Words the refusals for read_record and makes its two checks on the whole value, kind before
 * size, ahead of any member.
 */
#include "app/record_reader.hpp"

#include "core/concat.hpp"

namespace ql {

std::string too_many_elements_text(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

std::string too_few_elements_text(std::size_t count, std::string_view name, std::size_t fields) {
  return concat("invalid length ", std::to_string(count), ", expected ", name, " with ",
                std::to_string(fields), " elements");
}

Result<void> expect_object_or_array(const json& value, std::string_view name) {
  if (value.is_object() || value.is_array()) return {};
  return fail(invalid_type_text(value, std::string(name)));
}

// The bound is inclusive: a shape with one field named id and max_bytes 8 gives 1 + 2 + 8 = 11, so
// 11 bytes pass and 12 fail.
Result<void> expect_record_size(const json& value, std::string_view name, std::size_t most) {
  const std::size_t bytes = json_payload_bytes(value);
  if (bytes <= most) return {};
  return fail(concat("invalid length ", std::to_string(bytes), ", expected ", name, " of at most ",
                     std::to_string(most), " bytes"));
}

}  // namespace ql
