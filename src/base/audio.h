// audio.h -- how a song meets an audio output without either knowing the
// other: the output pulls samples from an AudioSource on its own thread and
// tells, as an AudioClock, which of them is at the speaker now, and is
// steered as an AudioOutputControl; a recording pushes them into an AudioSink. Samples are interleaved stereo, 16-bit, at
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

// An output a live song is steered through (the sound device or its silent
// clock, the page's Web Audio), by the show's thread.
class AudioOutputControl : public AudioClock {
 public:
  // Held: nothing more is pulled and the heard frame holds where it is.
  // Released: the pulls go on from the frame after the last one pulled.
  virtual void Hold(bool held) = 0;
  // While held: the source has been rendered `frames` further elsewhere (on
  // the show's thread). They count as pulled and as heard.
  virtual void Skip(std::int64_t frames) = 0;
  // Paused: an output that can be suspended stops where it is, what it has
  // queued kept for the resume; the others are only held.
  virtual void Pause(bool paused) { (void)paused; }
  // The volume of what is pulled from now on, 0 to 100.
  virtual void SetVolume(int percent) = 0;
  // Stops pulling: after it returns the source is not touched again. Idempotent.
  virtual void Close() = 0;
  // Whether what is pulled goes to a sound device now (false on a silent
  // clock), so that the frame heard is the device's.
  virtual bool Audible() const { return false; }
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(std::span<const std::int16_t> interleaved_stereo) = 0;
};

// The sink of a song whose samples nobody hears or keeps here (a run that
// only keeps its song, or only counts its frames).
class SilentSink final : public AudioSink {
 public:
  void Write(std::span<const std::int16_t>) override {}
};

}  // namespace intro
