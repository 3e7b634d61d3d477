// Random and malformed calls: the dispatcher must never crash, and every call it accepts must be
// answered exactly once, with a refusal that names the command it was sent to.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "feature_fixture.hpp"

namespace ql::test {
namespace {

class CallGenerator {
 public:
  explicit CallGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string name() {
    const auto names = command_names();
    std::string picked(names[below(names.size())]);
    switch (below(10)) {
      case 0:
        return random_text(below(24));
      case 1:  // another letter case of a real name
        for (char& c : picked) {
          if (c >= 'a' && c <= 'z' && below(3) == 0) c = static_cast<char>(c - 'a' + 'A');
        }
        picked[0] = static_cast<char>(picked[0] - 'a' + 'A');
        return picked;
      case 2:
        return picked + (below(2) ? std::string(1, '\0') : std::string(" "));
      default:
        return picked;
    }
  }

  json args(const std::string& command) {
    json args = valid_args(command);
    switch (below(7)) {
      case 0:
        return value(4);  // anything at all, mostly not an object
      case 1:
        return deep(50 + below(1500));
      case 2:  // every declared argument of a random kind
        for (json& member : args) member = value(2);
        break;
      case 3:  // one declared argument dropped or of a random kind
        if (!args.empty()) {
          auto it = std::next(args.begin(), static_cast<long>(below(args.size())));
          if (below(2)) {
            args.erase(it);
          } else {
            *it = value(3);
          }
        }
        break;
      case 4:  // extra members beside the valid ones
        for (std::size_t i = below(5); i > 0; --i) args[random_text(below(12))] = value(3);
        break;
      case 5:  // a huge string where the first argument goes
        if (!args.empty()) args.begin().value() = huge_text();
        break;
      default:
        break;  // valid as they are
    }
    return args;
  }

  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  json value(int depth) {
    switch (below(depth > 0 ? 9 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return below(2) == 1;
      case 2:
        return static_cast<std::int64_t>(rng_()) - (1ll << 31);
      case 3: {
        const json extremes[] = {std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::uint64_t>::max(),
                                 0,
                                 -0.0,
                                 1e308,
                                 4.9e-324,
                                 0.1};
        return extremes[below(std::size(extremes))];
      }
      case 4:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
      case 5:
        return random_text(below(40));
      case 6:
        return below(50) == 0 ? huge_text() : random_text(3);
      case 7: {
        json array = json::array();
        for (std::size_t i = below(6); i > 0; --i) array.push_back(value(depth - 1));
        return array;
      }
      default: {
        json object = json::object();
        for (std::size_t i = below(6); i > 0; --i) object[random_text(below(8))] = value(depth - 1);
        return object;
      }
    }
  }

  std::string huge_text() { return std::string(below(10) == 0 ? 1u << 20 : below(1u << 16), 'q'); }

  json deep(std::size_t levels) {
    json tree = random_text(2);
    for (std::size_t i = 0; i < levels; ++i) {
      tree = below(2) ? json::array({std::move(tree)}) : json{{random_text(1), std::move(tree)}};
    }
    return tree;
  }

  // Any bytes: control characters, NUL, broken UTF-8 and real multi-byte characters.
  std::string random_text(std::size_t length) {
    static const std::string pieces[] = {"a",
                                         "Z",
                                         "_",
                                         " ",
                                         "\"",
                                         "\\",
                                         "`",
                                         "\n",
                                         std::string(1, '\0'),
                                         "\x7f",
                                         "\xff",
                                         "\xc3",
                                         "\xe2\x80\xa8",
                                         "译",
                                         "😀"};
    std::string text;
    while (text.size() < length) text += pieces[below(std::size(pieces))];
    return text;
  }

  std::mt19937 rng_;
};

// The translation, OCR and cloud entry points start real engine or remote work for valid
// arguments; those belong to their own tests, so here they only get arguments their readers
// must refuse.
json refused_by_reader(const std::string& command, json args, CallGenerator& gen) {
  // The update check's one argument may be absent or null: only a wrong kind is refused.
  if (command == "check_app_update") return json{{"base", static_cast<int>(gen.below(100))}};
  const std::string first = command == "net_translate" ? "text"
                            : command == "cloud_fetch" ? "url"
                                                       : "payload";
  if (!args.is_object()) return args;
  if (gen.below(2)) {
    args.erase(first);
  } else {
    args[first] = gen.below(2) ? json(nullptr) : json(static_cast<int>(gen.below(100)));
  }
  return args;
}

bool reaches_remote_work(const std::string& command) {
  return command == "net_translate" || command == "ocr_image" || command == "cloud_fetch" ||
         command == "check_app_update";
}

bool names_its_command(const std::string& text, const std::string& command) {
  return text.rfind("invalid args `", 0) == 0 &&
         text.find("` for command `" + command + "`: ") != std::string::npos;
}

TEST_F(FeatureCommands, RandomCallsAreAnsweredExactlyOnceAndNeverCrash) {
  const std::uint32_t seed = 0x5eed1107;
  SCOPED_TRACE("seed " + std::to_string(seed));
  CallGenerator gen(seed);
  const auto names = command_names();
  const std::set<std::string> known(names.begin(), names.end());

  struct Sent {
    std::string name;
    SentCall call;
  };
  std::vector<Sent> sent;
  for (int i = 0; i < 3000; ++i) {
    std::string name = gen.name();
    json args = gen.args(name);
    if (reaches_remote_work(name)) args = refused_by_reader(name, args, gen);
    sent.push_back({name, send(name, std::move(args))});
    ASSERT_EQ(sent.back().call.known, known.count(name) == 1) << i;
    if (i % 64 == 0) pump_ready();
  }

  ASSERT_TRUE(pump_until([&] {
    for (const Sent& s : sent) {
      if (s.call.known && s.call.answers->empty()) return false;
    }
    return true;
  }));
  pump_ready();

  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Sent& s = sent[i];
    ASSERT_EQ(s.call.answers->size(), s.call.known ? 1u : 0u) << i << " " << s.name;
    // Commands whose bodies are built answer with their own results and texts (their own
    // tests check those); here they only have to answer exactly once.
    static const std::set<std::string> kResolveWithoutArguments = {
        "get_inplace_state",   "hide_quick",           "toggle_quick_cmd",
        "get_autostart",       "set_autostart",        "open_url",
        "show_float_menu",     "float_menu_action",    "shot_start",
        "shot_cancel",         "shot_backdrop",        "shot_region",
        "hide_inplace",        "open_in_main",         "copy_text",
        "copy_image",          "read_clipboard",       "set_clipboard_watch",
        "set_clip_mode",       "set_float_clip_watch", "capture_text",
        "open_float",          "close_float",          "set_float_mode",
        "get_float_dock_info", "storage_takes_write",  "storage_on_disk"};
    if (!s.call.known || kResolveWithoutArguments.count(s.name)) continue;
    const Answer& answer = s.call.answers->front();
    EXPECT_FALSE(answer.ok) << i << " " << s.name;
    if (!reaches_remote_work(s.name)) {
      EXPECT_TRUE(names_its_command(answer.payload, s.name))
          << i << " " << s.name << ": " << answer.payload.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace ql::test
