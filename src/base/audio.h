// audio.h -- how a song meets an audio output without either knowing the
// other: the output pulls samples from an AudioSource on its own thread and
// tells, as an AudioClock, which of them is at the speaker now; a recording
// pushes them into an AudioSink. Samples are interleaved stereo, 16-bit, at
// kAudioRate.
#pragma once

#include <cstdint>
#include <span>

namespace intro {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills all of out (a whole number of stereo frames). Called on the
  // output's thread, one buffer at a time, frames counted from 0 in order.
  virtual void Pull(std::span<std::int16_t> interleaved_stereo) = 0;
};

class AudioClock {
 public:
  virtual ~AudioClock() = default;
  // The index, counted in frames pulled from the source since the output
  // started, of the frame being heard now; negative while the first pulled
  // buffer has not yet reached the speaker. Never goes back.
  virtual std::int64_t HeardFrame() = 0;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(std::span<const std::int16_t> interleaved_stereo) = 0;
};

}  // namespace intro
