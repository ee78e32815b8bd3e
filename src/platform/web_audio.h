// web_audio.h -- the song's sound on the page. Web Audio (a ScriptProcessor
// at 48 kHz, web/page.js) pulls the source buffer by buffer; the clock
// answers which pulled frame is at the speaker now, from the context's
// output timestamp and each buffer's playback time, so the output latency
// is counted. Where no sound is possible the page pulls the song on its own
// clock and discards it (a line on the page says so): positions still come
// on time. A hidden tab suspends either clock.
#pragma once

#include <array>
#include <cstdint>

#include "base/audio.h"

namespace intro {

class WebAudioOutput final : public AudioClock {
 public:
  // The most frames one pull asks for.
  static constexpr int kMaxFrames = 4096;

  WebAudioOutput() = default;
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;
  ~WebAudioOutput() override { Stop(); }

  // Starts pulling `source` (which outlives the output or Stop). True with
  // sound; false on the page's silent clock.
  bool Start(AudioSource& source);
  // The page stops pulling. Idempotent.
  void Stop();

  // Index in the pulled stream of the frame heard now; negative before the
  // first buffer reaches the speaker. Never goes back.
  std::int64_t HeardFrame() override;

  // Pulls `frames` frames (clamped to 1 .. kMaxFrames) into the buffer the
  // page reads; null once stopped. Called by the page only.
  const std::int16_t* Fill(int frames);

 private:
  AudioSource* source_ = nullptr;
  std::array<std::int16_t, 2 * kMaxFrames> buffer_{};
};

}  // namespace intro
