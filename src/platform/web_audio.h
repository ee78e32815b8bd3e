// web_audio.h -- the song's sound on the page. Web Audio (web/page/30-sound.js: an
// AudioWorklet fed buffer by buffer through its port, or a ScriptProcessor
// where no worklet exists, at 48 kHz) pulls the source; the clock answers
// which pulled frame is at the speaker now, from the context's output
// timestamp and the context time at which each buffer plays, so the output
// latency is counted. Where no sound is possible the page pulls the song on
// its own clock and discards it (a line on the page says so): positions
// still come on time. A hidden tab suspends either clock.
#pragma once

#include <array>
#include <cstdint>

#include "base/audio.h"

namespace intro {

class WebAudioOutput final : public AudioOutputControl {
 public:
  // The most frames one pull asks for.
  static constexpr int kMaxFrames = 4096;

  WebAudioOutput() = default;
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;
  ~WebAudioOutput() override { Stop(); }

  // Starts pulling `source` (which outlives the output or Stop), held when
  // asked (see Hold). True with sound; false on the page's silent clock.
  bool Start(AudioSource& source, bool held = false);
  // The page stops pulling. Idempotent.
  void Stop();
  void Close() override { Stop(); }

  // Index in the pulled stream of the frame heard now; negative before the
  // first buffer reaches the speaker. Never goes back.
  std::int64_t HeardFrame() override;
  // Whether the page plays the song through Web Audio (not its silent clock).
  bool Audible() const override;

  // Held: nothing more is pulled (the output plays silence after what it
  // has queued) and the heard frame stops at the last frame pulled.
  // Released: the pulls go on from the frame after the last one pulled.
  void Hold(bool held) override;
  // While held: the source has been rendered `frames` further on the show's
  // side. They count as pulled and as heard: the heard frame is the last of
  // them until the output's own pulls reach the speaker.
  void Skip(std::int64_t frames) override;
  // Paused: the output stops where it is (the audio context is suspended,
  // what is queued stays queued) and so does the heard frame; resumed, both
  // go on from there.
  void Pause(bool paused) override;
  // 0 to 100; the gain is (percent / 100)^2, as the desktop's volume.
  void SetVolume(int percent) override;

  // Pulls `frames` frames (clamped to 1 .. kMaxFrames) into the buffer the
  // page reads; null once stopped. Called by the page only.
  const std::int16_t* Fill(int frames);

 private:
  AudioSource* source_ = nullptr;
  std::array<std::int16_t, 2 * kMaxFrames> buffer_{};
};

}  // namespace intro
