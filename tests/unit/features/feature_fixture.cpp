/*
 * Builds an App on fakes and plays its event loop from the test thread. The constructor marks that
 * thread as the main one before the App exists, then wires the commands into the App's table. A
 * sent call goes through dispatch with a Reply that records each answer in a shared list; the
 * answers arrive only while the test pumps the context. The name list and the sample arguments
 * serve tests that walk over the whole command table.
 */
#include "feature_fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <glib.h>

#include <chrono>

#include "core/main_loop.hpp"
#include "features.hpp"

namespace ql::test {

namespace {

std::string stub_url_handler_path(const TempDir& home) {
  const auto bin = home.path() / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // The stub's folder comes first, so a lookup of xdg-open finds the stub before a real one, while
  // other programs are still found on the old path.
  return bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
}

}  // namespace

// home_ is declared before path_ and so is already built when its folder is used here.
FeatureCommands::FeatureCommands() : path_("PATH", stub_url_handler_path(home_).c_str()) {
  mark_main_thread();  // the test thread plays the event loop, as loop commands expect
  config_.product_name = "Quorlin";
  config_.version = "2.0.1";
  config_.identifier = "com.quorlin.desktop";
  config_.origin = "quorlin://localhost";
  // A capture would queue the main window's show on the loop, to run after this App is gone
  // (the next test plays the loop); the capture tests have their own fixture.
  desktop_.selection_reachable = false;
  app_ = std::make_unique<App>(config_, nullptr, windows_, desktop_, [](int) {});
  auto wired = add_feature_commands(app_->commands(), Environment::of_process());
  EXPECT_TRUE(wired) << wired.error().message;
}

FeatureCommands::~FeatureCommands() {
  app_.reset();  // lets running tasks finish; their answers are still queued on the context
  pump_ready();
}

SentCall FeatureCommands::send(std::string name, json args) {
  SentCall sent;
  sent.answers = std::make_shared<std::vector<Answer>>();
  // The callback shares ownership of the list, so an answer that comes after the SentCall is gone
  // still has somewhere to go.
  Reply reply([answers = sent.answers](bool ok, std::string payload) {
    answers->push_back({ok, std::move(payload), std::this_thread::get_id()});
  });
  sent.reply = reply;
  sent.known = dispatch(*app_, CommandCall{std::move(name), std::move(args), "main", reply});
  return sent;
}

SentCall FeatureCommands::call(std::string name, json args) {
  SentCall sent = send(std::move(name), std::move(args));
  if (sent.known) pump_until([&] { return !sent.answers->empty(); });
  // Pumps once more after the first answer, so that a second one already queued is recorded too
  // and a check for exactly one answer can fail.
  pump_ready();
  return sent;
}

const std::vector<std::string_view>& command_names() {
  // The names are views, so the table they came from is kept for the whole run as well. If wiring
  // throws, the static stays unset and the next call tries again.
  static const CommandTable table = [] {
    CommandTable wired;
    if (!add_feature_commands(wired, Environment())) throw std::logic_error("wiring failed");
    return wired;
  }();
  static const std::vector<std::string_view> names = table.names();
  return names;
}

json valid_args(std::string_view command) {
  static const json table = {
      {"net_translate", {{"text", "hello"}, {"settings", json::object()}}},
      {"cloud_fetch", {{"url", "https://api.example.com/x"}, {"method", "GET"}}},
      {"check_app_update", json::object()},
      {"ocr_image", {{"payload", {{"base64", "AAAA"}}}}},
      {"shot_region", {{"rect", {{"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}}}}},
      {"open_in_main", {{"text", "t"}, {"image", nullptr}}},
      {"copy_text", {{"text", "t"}}},
      {"copy_image", {{"bytesB64", "AAAA"}}},
      {"set_clipboard_watch", {{"on", true}}},
      {"set_clip_mode", {{"mode", "always"}}},
      {"set_float_clip_watch", {{"on", false}}},
      {"set_float_mode", {{"mode", "panel"}, {"size", 320}}},
      {"float_menu_action", {{"action", "quit"}}},
      {"set_autostart", {{"enabled", true}}},
      {"open_url", {{"url", "https://example.com/"}}},
      {"storage_takes_write", {{"chars", 10}}},
      {"storage_on_disk", {{"key", "ql_settings"}}},
  };
  // A command with no entry gets an empty object. The result is a copy, which callers may alter.
  auto it = table.find(std::string(command));
  return it == table.end() ? json::object() : *it;
}

}  // namespace ql::test
