// web_audio.cpp -- the song's sound on the page (see web_audio.h).
#include "platform/web_audio.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <span>

// The page's pull: through the output the program handed it at Start.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int16_t* intro_audio_fill(intro::WebAudioOutput* output,
                                                                      int frames) {
  // A null from Fill goes back through the callback in intro_audio_open, which then gives the page
  // null in place of samples.
  return output->Fill(frames);
}

namespace intro {
namespace {

// clang-format off
EM_JS(int, intro_audio_open, (void* output, int held), {
  return introPage.audio.open((frames) => {
    const at = _intro_audio_fill(output, frames);
    return at ? HEAP16.subarray(at >> 1, (at >> 1) + 2 * frames) : null;
  }, held !== 0) ? 1 : 0;
});
EM_JS(void, intro_audio_close, (), { introPage.audio.close(); });
// A double counts whole frames exactly up to 2^53; a 32-bit int would run out after about 12 hours
// at 48 kHz.
EM_JS(double, intro_audio_heard, (), { return introPage.audio.heardFrame(); });
EM_JS(int, intro_audio_audible, (), { return introPage.audio.mode === 'web' ? 1 : 0; });
EM_JS(void, intro_audio_hold, (int held), { introPage.audio.hold(held !== 0); });
EM_JS(void, intro_audio_skip, (double frames), { introPage.audio.skip(frames); });
EM_JS(void, intro_audio_pause, (int paused), { introPage.audio.setPaused(paused !== 0); });
EM_JS(void, intro_audio_volume, (int percent), { introPage.audio.setVolume(percent); });
// clang-format on

}  // namespace

bool WebAudioOutput::Start(AudioSource& source, bool held) {
  Stop();
  // Set before the page opens, so that a pull made during the open finds its source. It stays set
  // when the result is false, since the silent clock pulls through Fill too.
  source_ = &source;
  return intro_audio_open(this, held ? 1 : 0) != 0;
}

void WebAudioOutput::Stop() {
  if (!source_) return;
  intro_audio_close();
  source_ = nullptr;
}

std::int64_t WebAudioOutput::HeardFrame() {
  // Rounded down, not towards zero: -0.5 becomes -1, still before the first frame, where the cast
  // alone would give 0.
  return static_cast<std::int64_t>(std::floor(intro_audio_heard()));
}

bool WebAudioOutput::Audible() const { return source_ && intro_audio_audible() != 0; }

void WebAudioOutput::Hold(bool held) {
  if (source_) intro_audio_hold(held ? 1 : 0);
}

void WebAudioOutput::Skip(std::int64_t frames) {
  if (source_ && frames > 0) intro_audio_skip(static_cast<double>(frames));
}

void WebAudioOutput::Pause(bool paused) {
  if (source_) intro_audio_pause(paused ? 1 : 0);
}

void WebAudioOutput::SetVolume(int percent) {
  // Without a source the volume is dropped, not kept for the next Start.
  if (source_) intro_audio_volume(std::clamp(percent, 0, 100));
}

const std::int16_t* WebAudioOutput::Fill(int frames) {
  if (!source_) return nullptr;
  const int n = std::clamp(frames, 1, kMaxFrames);
  // Two samples a frame, so kMaxFrames fills all 8192 of buffer_. The next pull overwrites them.
  source_->Pull(std::span<std::int16_t>(buffer_.data(), static_cast<std::size_t>(2 * n)));
  return buffer_.data();
}

}  // namespace intro
