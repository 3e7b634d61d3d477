#pragma once
// Whether this session has anywhere to play sound: a sound server (PulseAudio, or PipeWire
// with its PulseAudio or native socket) or an ALSA playback device. A web voice with nowhere
// to play ends as if it had spoken, so read-aloud asks before it starts.
#include <string>

#include "core/environment.hpp"

namespace ql::platform {

// Where the check looks, all taken from the environment the program started with.
struct AudioOutputPlaces {
  std::string pulse_server;  // PULSE_SERVER; a named server counts as one to play on
  std::string runtime_dir;   // XDG_RUNTIME_DIR, where the servers' sockets are
  std::string sound_cards;   // QL_SOUND_CARDS_DIR, else /proc/asound
};

AudioOutputPlaces audio_output_places(const Environment& environment);

// True when a server's socket there answers a connection, or a card has a playback device.
bool audio_output_reachable(const AudioOutputPlaces& places);

}  // namespace ql::platform
