// audio_output.h -- where the song is heard: the default sound device (SDL2,
// 48 kHz stereo, 512-frame buffers), or a silent clock that pulls the song in
// real time and discards it, when sound is off, when no device opens, or when
// the device is lost or stops calling back during the run. Either way the
// output pulls its source from frame 0 on, in order, and tells which frame is
// heard now, so every order position and row comes on time.
//
// Threads: the device's callback, or the silent clock's own thread, pulls;
// HeardFrame and Close are called on the show's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/audio.h"

namespace intro {

// The frame at the speaker `elapsed_ns` after a device callback, when the
// source had been pulled for `pulled` frames in all by the end of that
// callback. The callback filled the last `buffer_frames` of them; the driver
// holds `queued_buffers` more buffers ahead of that one (0 for drivers that
// sleep one buffer's time after each callback, 1 for a double-buffered real
// device), so the buffer just filled starts at the speaker once those have
// played, and then plays in real time. Counted from 0; negative before the
// first frame is heard. elapsed_ns below 0 counts as 0; the frame never runs
// past the last one pulled.
std::int64_t EstimateHeardFrame(std::int64_t pulled, std::int64_t elapsed_ns,
                                std::int64_t buffer_frames, int queued_buffers, int rate);

// Scales interleaved samples by a volume in percent, 0 to 100 (values
// outside are taken as the nearest end): the gain is (percent / 100)^2, so
// 100 leaves the samples as they are, 0 silences them and 50 is a quarter of
// the amplitude (-12 dB, heard as about half as loud). Each sample is the
// exact product rounded to nearest, halves away from zero; the gain is at
// most 1, so nothing overflows.
void ApplyVolume(std::span<std::int16_t> samples, int percent);

class AudioOutput : public AudioOutputControl {
 public:
  ~AudioOutput() override = default;

  // Starts pulling from source at once: on the default device when sound is
  // true and one opens, else on the silent clock. When the device was wanted
  // and did not open, device_error receives the reason (empty otherwise).
  // held: the output starts held (see Hold) and pulls nothing until released.
  static std::unique_ptr<AudioOutput> Start(AudioSource& source, bool sound,
                                            std::string& device_error, bool held = false);

  // Also notices a lost or stalled device and carries on silently from the
  // frame that was heard at its last callback.
  std::int64_t HeardFrame() override = 0;
  // Stops pulling: after it returns the source is not touched again. A device
  // that has stopped calling back is left open (closing it would wait for its
  // thread for ever), cut off from the source. Idempotent.
  void Close() override = 0;
  // True once the output is the silent clock.
  virtual bool silent() const = 0;
  bool Audible() const override { return !silent(); }

  // Held: nothing more is pulled and HeardFrame holds where it is; a held
  // device goes on calling back with silence, so the hold is no stall.
  // Released: the pulls go on from the frame after the last one pulled, and
  // the heard frame from where it held (it never goes back).
  void Hold(bool held) override = 0;
  // While held: the source has been rendered `frames` further elsewhere (on
  // the show's thread). They count as pulled and as heard, so the heard
  // frame is then the last of them, and holds there until the output's own
  // pulls have reached the speaker.
  void Skip(std::int64_t frames) override = 0;
  // The volume of what is pulled from now on (ApplyVolume); 100 at the start.
  void SetVolume(int percent) override = 0;
};

}  // namespace intro
