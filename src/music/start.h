// start.h -- starting the module player: live (audio device, or a silent clock
// when there is none) or off-line along a virtual clock (recording).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "music/music.h"
#include "platform/virtual_clock.h"

namespace intro {

// music is null exactly when error holds the player's message (the text that
// follows "MIDAS Error: ").
struct MusicStart {
  std::unique_ptr<Music> music;
  std::string error;
};

struct LiveMusicOptions {
  bool sound = true;  // false: --no-sound, a silent clock from the start
};

// Loads the module and starts it at order 0 on the default audio device
// (48 kHz stereo), or on a silent real-time clock when no device opens.
MusicStart StartMusic(const std::string& path, const LiveMusicOptions& options);

// Receives the soundtrack of a recording: interleaved stereo 16-bit frames, 48 kHz.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(std::span<const std::int16_t> interleaved_stereo) = 0;
};

// The song along a virtual clock: before answering a query or a jump, renders
// into the sink everything up to clock.SampleAt(48000); Stop renders the rest
// up to the clock's final time.
MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink);

}  // namespace intro
