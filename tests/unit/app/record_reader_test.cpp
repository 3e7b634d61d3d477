// One declared field list reads a record sent as an object or as an array.
#include "app/record_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ql {
namespace {

// The initialisers are what a member left out of the input keeps.
struct Pair {
  bool flag = false;
  std::string name;
  std::optional<std::string> note;
};

// fewest is the smallest array length accepted: with 3, the input [true] fails although an object
// may leave out name and note. flag_required decides whether an object without flag is an error.
RecordShape<Pair> shape(std::size_t fewest, bool flag_required) {
  return {"struct Pair",
          {field<arg::Bool>("flag", &Pair::flag, flag_required),
           field<arg::String>("name", &Pair::name),
           field<arg::Optional<arg::String>>("note", &Pair::note)},
          fewest};
}

TEST(RecordReader, ObjectsByNameArraysByPosition) {
  struct Case {
    const char* input;
    std::size_t fewest;
    bool flag_required;
    const char* error;  // nullptr: read as {true, "n", nullopt} or the defaults
  };
  // Unknown names in an object are ignored, as other is in the first row, but a fourth array
  // element is an error. A null reads as an empty note.
  const Case cases[] = {
      {R"({"name": "n", "flag": true, "other": 1})", 0, false, nullptr},
      {R"([true, "n"])", 0, false, nullptr},
      {R"([true, "n", null])", 3, false, nullptr},
      {R"({})", 0, false, nullptr},
      {R"([])", 0, false, nullptr},
      {R"({})", 0, true, "missing field `flag`"},
      {R"([true])", 3, false, "invalid length 1, expected struct Pair with 3 elements"},
      {R"([true, "n", null, 4])", 0, false, "invalid length 4, expected fewer elements in array"},
      // The first bad member decides, before the length is looked at.
      {R"([1, "n", null, 4])", 0, false, "invalid type: integer `1`, expected a boolean"},
      {R"({"note": 2, "flag": "no"})", 0, false, "invalid type: string \"no\", expected a boolean"},
      {R"("text")", 0, false, "invalid type: string \"text\", expected struct Pair"},
      {R"(null)", 0, false, "invalid type: null, expected struct Pair"},
  };
  for (const Case& c : cases) {
    auto read = read_record(json::parse(c.input), shape(c.fewest, c.flag_required));
    if (c.error) {
      ASSERT_FALSE(read) << c.input;
      EXPECT_EQ(read.error().message, c.error) << c.input;
      continue;
    }
    ASSERT_TRUE(read) << c.input << ": " << read.error().message;
    // Empty inputs carry no values, so flag and name must still be the defaults; the other
    // accepted rows give true and n.
    if (std::string(c.input) == "{}" || std::string(c.input) == "[]") {
      EXPECT_FALSE(read->flag);
      EXPECT_EQ(read->name, "");
    } else {
      EXPECT_TRUE(read->flag) << c.input;
      EXPECT_EQ(read->name, "n") << c.input;
    }
    EXPECT_FALSE(read->note.has_value()) << c.input;
  }
}

// arg::Record takes its reader as a template argument, so the two settings of the shape are fixed
// here in a named function.
Result<Pair> read_pair(const json& value) {
  return read_record(value, shape(0, false));
}

TEST(RecordReader, SequencesOfRecords) {
  using Pairs = arg::Sequence<arg::Record<Pair, read_pair>>;
  // Arrays and objects may be mixed within one sequence.
  auto read = Pairs::read(json::parse(R"([[true, "a"], {"name": "b"}])"));
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].name, "b");
  EXPECT_EQ(Pairs::read(json::parse(R"({"a": 1})")).error().message,
            "invalid type: map, expected a sequence");
  // The empty object passes because flag is not required; the 3 after it then fails the whole
  // sequence with the element's own message.
  EXPECT_EQ(Pairs::read(json::parse(R"([{}, 3])")).error().message,
            "invalid type: integer `3`, expected struct Pair");
}

}  // namespace
}  // namespace ql
