/*
 * Checks how the program decides whether sound can be heard at all: first where it looks, taken
 * from environment variables, then what it concludes from those places. Each case builds a runtime
 * folder with real Unix sockets and a sound-card folder with plain directories, then hands both
 * paths to the check. The sockets have to stay open until the check has run, because a listening
 * one and an abandoned one look the same on disk.
 */
#include "platform/x11/audio_output.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "core/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ql::platform {
namespace {

namespace fs = std::filesystem;

// A socket file at path; listening, a server answers there, else it is one left behind.
std::unique_ptr<UniqueFd> make_socket(const fs::path& path, bool listening) {
  // bind() makes the socket file but not its folder, and "pulse/native" lies one level down.
  fs::create_directories(path.parent_path());
  auto fd = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(::bind(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd->get(), 4), 0);
  }
  return fd;
}

TEST(AudioOutput, PlacesComeFromTheStartingEnvironment) {
  const AudioOutputPlaces places =
      audio_output_places(Environment({{"PULSE_SERVER", "tcp:box"},
                                       {"XDG_RUNTIME_DIR", "/run/user/7"},
                                       {"QL_SOUND_CARDS_DIR", "/c"}}));
  EXPECT_EQ(places.pulse_server, "tcp:box");
  EXPECT_EQ(places.runtime_dir, "/run/user/7");
  EXPECT_EQ(places.sound_cards, "/c");
  // A variable set to nothing and one not set at all both give an empty place; only the sound-card
  // folder has a default.
  const AudioOutputPlaces bare = audio_output_places(
      Environment(std::map<std::string, std::string, std::less<>>{{"PULSE_SERVER", ""}}));
  EXPECT_EQ(bare.pulse_server, "");
  EXPECT_EQ(bare.runtime_dir, "");
  EXPECT_EQ(bare.sound_cards, "/proc/asound");
}

TEST(AudioOutput, AServerThatAnswersOrAPlaybackDeviceIsAnOutput) {
  struct Case {
    const char* name;
    const char* pulse_server;
    std::map<std::string, bool> sockets;    // under the runtime folder: listening or left behind
    std::vector<std::string> card_entries;  // folders under the sound-card folder
    bool reachable;
  };
  // In ALSA's folder names the last letter tells the direction: pcm3p plays, pcm0c captures. A
  // named server counts without any socket at its path.
  const Case cases[] = {
      {"nothing at all", "", {}, {}, false},
      {"a named server", "unix:/elsewhere/native", {}, {}, true},
      {"PulseAudio's socket", "", {{"pulse/native", true}}, {}, true},
      {"PipeWire's own socket", "", {{"pipewire-0", true}}, {}, true},
      {"a socket whose server has gone", "", {{"pulse/native", false}}, {}, false},
      {"a card with a playback device", "", {}, {"card0/pcm0c", "card0/pcm3p"}, true},
      {"a card that only records", "", {}, {"card0/pcm0c", "card1/pcm1c"}, false},
      {"no card, only ALSA's own files", "", {}, {"seq", "timers"}, false},
      {"a playback name outside any card", "", {}, {"pcm0p"}, false},
  };
  for (const Case& c : cases) {
    const test::TempDir runtime, cards;
    // Holds the descriptors until the end of the case; closing a listening one earlier would leave
    // a file nobody answers on.
    std::vector<std::unique_ptr<UniqueFd>> servers;
    for (const auto& [path, listening] : c.sockets)
      servers.push_back(make_socket(runtime / path, listening));
    for (const std::string& entry : c.card_entries) fs::create_directories(cards / entry);
    EXPECT_EQ(
        audio_output_reachable({c.pulse_server, runtime.path().string(), cards.path().string()}),
        c.reachable)
        << c.name;
  }
  EXPECT_FALSE(audio_output_reachable({"", "", "/nonexistent/asound"})) << "no folders at all";
}

}  // namespace
}  // namespace ql::platform
