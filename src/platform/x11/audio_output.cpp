/*
 * Decides whether sound has anywhere to go, from places read out of the environment. The checks
 * run from cheapest to widest: a configured PulseAudio server, then a live PulseAudio or PipeWire
 * socket in the runtime directory, then ALSA's card listing. Unreadable paths count as no output
 * and raise no error.
 */
#include "platform/x11/audio_output.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>

#include "core/unique_fd.hpp"

namespace ql::platform {

namespace {
namespace fs = std::filesystem;

// A socket file left behind by a server that has gone refuses the connection.
bool socket_answers(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // The terminator must fit as well: with Linux's 108-byte sun_path, 107 bytes pass and 108 are
  // refused.
  if (name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return fd.ok() &&
         ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool named(const fs::path& entry, const char* prefix) {
  const std::string name = entry.filename().string();
  const std::size_t length = std::strlen(prefix);
  // Something must follow the prefix: "card" fails, "card0" passes.
  return name.size() > length && name.compare(0, length, prefix) == 0;
}

// ALSA lists each card as cardN, and each of its playback devices in it as pcmMp (capture
// devices end in c).
bool has_playback_device(const fs::path& cards) {
  std::error_code ec;
  for (fs::directory_iterator card(cards, ec), end; !ec && card != end; card.increment(ec)) {
    if (!named(card->path(), "card")) continue;
    // Kept apart from ec so that an entry that cannot be listed, such as the plain file "cards",
    // is skipped without ending the outer walk.
    std::error_code inner;
    for (fs::directory_iterator device(card->path(), inner); !inner && device != end;
         device.increment(inner)) {
      const std::string name = device->path().filename().string();
      // pcm0p matches, pcm0c does not.
      if (named(device->path(), "pcm") && name.back() == 'p') return true;
    }
  }
  return false;
}
}  // namespace

AudioOutputPlaces audio_output_places(const Environment& environment) {
  return {environment.non_empty("PULSE_SERVER").value_or(""),
          environment.non_empty("XDG_RUNTIME_DIR").value_or(""),
          environment.non_empty("QL_SOUND_CARDS_DIR").value_or("/proc/asound")};
}

bool audio_output_reachable(const AudioOutputPlaces& places) {
  // A named server is taken at its word, with no connection attempt.
  if (!places.pulse_server.empty()) return true;
  if (!places.runtime_dir.empty()) {
    const fs::path runtime(places.runtime_dir);
    if (socket_answers(runtime / "pulse" / "native") || socket_answers(runtime / "pipewire-0"))
      return true;
  }
  return has_playback_device(places.sound_cards);
}

}  // namespace ql::platform
