#pragma once
// Records the pages send as an object or as an array, read from one declared field list.
// From an object, members are found by exact name and unknown ones are ignored; a member
// that is missing keeps the record's default unless the field is required. From an array,
// elements are the fields in declared order: fewer than `fewest_elements` or more than there
// are fields is refused. The first bad member decides the refusal; its text is the kind
// reader's own (the argument reader then names the argument and the command). A record
// carries at most the size of its shape, its fields' names and bounds together: one that
// carries more is refused before any member is read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/args.hpp"
#include "core/concat.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

template <typename T>
struct RecordField {
  std::string_view name;
  std::function<Result<void>(const json& value, T& record)> read;
  bool required = false;      // an object without it is refused
  std::size_t max_bytes = 0;  // what its value may carry: its kind's bound
};

template <typename T>
struct RecordShape {
  std::string_view name;  // "struct TSettings": the type a refusal says was expected
  std::vector<RecordField<T>> fields;
  std::size_t fewest_elements = 0;
};

// A field read by the kind K (arg::String, arg::Optional<…>, …) into a member of the record.
template <typename K, typename T, typename M>
RecordField<T> field(std::string_view name, M T::*member, bool required = false) {
  return {name,
          [member](const json& value, T& record) -> Result<void> {
            QL_TRY_ASSIGN(record.*member, K::read(value));
            return {};
          },
          required, K::max_bytes};
}

// The most a record of the shape carries: one for itself, and each field's name and bound.
template <typename T>
std::size_t shape_bytes(const RecordShape<T>& shape) {
  std::size_t bytes = 1;
  for (const RecordField<T>& field : shape.fields) bytes += field.name.size() + field.max_bytes;
  return bytes;
}

// "invalid length N, expected fewer elements in array"
std::string too_many_elements_text(std::size_t count);
// "invalid length N, expected NAME with M elements"
std::string too_few_elements_text(std::size_t count, std::string_view name, std::size_t fields);

// Refuses anything that is neither an object nor an array, naming the record's type.
Result<void> expect_object_or_array(const json& value, std::string_view name);
// "invalid length N, expected NAME of at most M bytes" for a record that carries more.
Result<void> expect_record_size(const json& value, std::string_view name, std::size_t most);

template <typename T>
Result<T> read_record(const json& value, const RecordShape<T>& shape) {
  QL_TRY(expect_object_or_array(value, shape.name));
  QL_TRY(expect_record_size(value, shape.name, shape_bytes(shape)));
  T record{};
  if (value.is_object()) {
    for (const RecordField<T>& field : shape.fields) {
      auto member = value.find(field.name);
      if (member == value.end()) {
        if (field.required) return fail(concat("missing field `", field.name, "`"));
        continue;
      }
      QL_TRY(field.read(*member, record));
    }
    return record;
  }
  const std::size_t count = value.size();
  if (count < shape.fewest_elements)
    return fail(too_few_elements_text(count, shape.name, shape.fields.size()));
  for (std::size_t i = 0; i < count && i < shape.fields.size(); ++i)
    QL_TRY(shape.fields[i].read(value[i], record));
  if (count > shape.fields.size()) return fail(too_many_elements_text(count));
  return record;
}

}  // namespace ql
