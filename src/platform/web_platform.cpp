// web_platform.cpp -- the page side of the show (see web_platform.h).
#include "platform/web_platform.h"

#include "platform/crt_look.h"
#include "platform/window_keys.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace intro {
namespace {

// clang-format off
EM_JS(void, intro_page_set_mode, (int mode), { introPage.setMode(mode); });

EM_JS(void, intro_page_present, (const void* rgba), {
  introPage.present(HEAPU8.subarray(rgba, rgba + 256000));
});

EM_JS(int, intro_page_escape_held, (), { return introPage.escapeHeld() ? 1 : 0; });

EM_ASYNC_JS(void, intro_page_wait, (double ms), { await introPage.wait(ms); });

EM_ASYNC_JS(void, intro_page_yield, (), { await introPage.yieldTask(); });

EM_JS(double, intro_page_now, (), { return performance.now(); });

// Milliseconds the next present waits for the sound that goes with it, beyond
// its tick (after the song jumped or resumed, or where the picture ran ahead
// of the sound); negative where it is behind the sound and should not wait
// for its tick; 0 mostly.
EM_JS(double, intro_page_present_offset, (), { return introPage.audio.presentOffset(); });

// The next key or control: its ViewerKey number, or -1; a seek's song frame
// goes to *frame.
EM_JS(int, intro_page_next_key, (double* frame), {
  const next = introPage.nextViewerKey();
  if (!next) return -1;
  HEAPF64[frame >> 3] = next.frame || 0;
  return next.key;
});
EM_JS(void, intro_page_paused, (int paused), { introPage.showPaused(paused !== 0); });
EM_JS(void, intro_page_info, (const char* text, double song_frames, int panel_open, const char* pattern), {
  introPage.frameInfo(UTF8ToString(text), song_frames, panel_open !== 0, UTF8ToString(pattern));
});
// The keys' help over the picture, on or off; its lines ("KEYS\tWHAT IT DOES")
// are the window's key table, given once before the first.
EM_JS(void, intro_page_help, (int on), { introPage.showHelp(on !== 0); });
EM_JS(void, intro_page_key_table, (const char* text), { introPage.keyTable(UTF8ToString(text)); });
// The viewer's speed (1/8 to 4), as it changes.
EM_JS(void, intro_page_speed, (double factor), { introPage.setSpeed(factor); });
EM_JS(void, intro_page_feedback, (const char* text), { introPage.feedback(UTF8ToString(text)); });
// The page's look as a number: 0 sharp, 1 crt, 2 auto, plus 4 while the
// picture is drawn with beam lines; cycling returns the new one.
EM_JS(int, intro_page_look, (), { return introPage.lookCode(); });
EM_JS(int, intro_page_cycle_look, (), { return introPage.cycleLook(); });
// The display's refresh as the page learns it, and the frames shown a second.
EM_JS(void, intro_page_display, (int* hz, double* shown), {
  const d = introPage.display();
  HEAP32[hz >> 2] = d.hz;
  HEAPF64[shown >> 3] = d.shown;
});
// clang-format on

FramePacer::Clock::duration Period(double fps) {
  if (!(fps > 0)) return FramePacer::Clock::duration::zero();
  return std::chrono::duration_cast<FramePacer::Clock::duration>(
      std::chrono::duration<double>(1.0 / fps));
}

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

WebPlatform::WebPlatform(const WebOptions& options)
    : first_time_of_day_(options.first_time_of_day), on_time_of_day_(options.on_time_of_day),
      stop_requested_(options.stop_requested), while_idle_(options.while_idle),
      unpaced_(!(options.fps > 0)), period_(Period(options.fps)), pacer_(period_) {}

void WebPlatform::SetVideoMode(int mode) {
  intro_page_set_mode(mode);
  if (mode == 0x13) pacer_.Restart(FramePacer::Clock::now());
}

void WebPlatform::Present(std::span<const std::uint8_t, kScreenBytes> screen,
                          const DacPalette& palette, FrameSource) {
  // The frames after it keep their pace from this one where it moved; one
  // behind the sound takes its tick and the next one at once.
  const double offset = intro_page_present_offset();
  if (offset < 0) {
    pacer_.Restart(FramePacer::Clock::now() - period_);
  } else {
    WaitUntil(pacer_.BeforePresent(FramePacer::Clock::now()));
    if (offset > 0) {
      intro_page_wait(offset);
      pacer_.Restart(FramePacer::Clock::now());
    }
  }
  // Little-endian memory order R, G, B, A.
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    auto to8 = [&](std::size_t c) -> std::uint32_t { return ExpandDacComponent(palette[i][c]); };
    colours[i] = kOpaqueBlack | to8(2) << 16 | to8(1) << 8 | to8(0);
  }
  for (std::size_t i = 0; i < kScreenBytes; ++i) rgba_[i] = colours[screen[i]];
  intro_page_present(rgba_.data());
  // Read as each frame comes, so that the page's lines change with frames only.
  intro_page_display(&display_hz_, &shown_);
  presented_ = true;
  present_times_[present_count_++ % present_times_.size()] = intro_page_now();
}

// Presents per second over the latest second or so of them.
PresentStats WebPlatform::Stats() const {
  PresentStats stats;
  const std::size_t n = std::min<std::size_t>(present_count_, present_times_.size());
  if (n < 2) return stats;
  const double last = present_times_[(present_count_ - 1) % present_times_.size()];
  const double first = present_times_[(present_count_ - n) % present_times_.size()];
  if (last > first) stats.rate = static_cast<double>(n - 1) * 1000.0 / (last - first);
  stats.display_hz = display_hz_;
  stats.shown = shown_;
  return stats;
}

// After a frame, and at every tick of a pause (the keys may have changed the
// volume, the state, the panel): the page is told when anything changed.
void WebPlatform::Shown() {
  const bool new_frame = presented_;
  presented_ = false;
  std::string text, pattern;
  bool open = false;
  if (overlay_source_) {
    OverlayRequest request;
    request.new_frame = new_frame;
    request.lines_always = true;
    request.images = false;
    request.stats = Stats();
    request.stats.late = pacer_.late();
    const Overlay& overlay = overlay_source_->OverlayFor(request);
    for (const std::string& line : overlay.lines) text += line + '\n';
    for (const std::string& line : overlay.pattern_text) pattern += line + '\n';
    open = overlay.panel_open;
    if (overlay.help != sent_help_) {
      if (!key_table_sent_) {
        std::string keys;
        for (const WindowKey& k : WindowKeys()) keys.append(k.keys).append("\t").append(k.does).append("\n");
        intro_page_key_table(keys.c_str());
        key_table_sent_ = true;
      }
      sent_help_ = overlay.help;
      intro_page_help(sent_help_ ? 1 : 0);
    }
    if (overlay.feedback_serial != feedback_serial_) {
      feedback_serial_ = overlay.feedback_serial;
      if (!overlay.feedback.empty()) intro_page_feedback(overlay.feedback.c_str());
    }
  }
  if (!new_frame && text == sent_text_ && pattern == sent_pattern_ && open == sent_open_) return;
  sent_text_ = text;
  sent_pattern_ = pattern;
  sent_open_ = open;
  const double frames = song_frames_ ? static_cast<double>(song_frames_()) : 0;
  intro_page_info(text.c_str(), frames, open ? 1 : 0, pattern.c_str());
}

bool WebPlatform::NextViewerKey(ViewerKey& key) {
  Shown();
  double frame = 0;
  const int next = intro_page_next_key(&frame);
  if (next < 0 || next > static_cast<int>(kLastViewerKey)) return false;
  key = static_cast<ViewerKey>(next);
  seek_frame_ = static_cast<std::int64_t>(frame);
  return true;
}

namespace {
Look LookOf(int code) {
  const int look = code & 3;
  return look == 1 ? Look::Crt : look == 2 ? Look::Auto : Look::Sharp;
}
}  // namespace

const char* WebPlatform::CycleLook() { return LookName(LookOf(intro_page_cycle_look())); }

std::string WebPlatform::LookText() {
  const int code = intro_page_look();
  const Look look = LookOf(code);
  if (look != Look::Auto) return LookName(look);
  return code & 4 ? "auto (crt)" : "auto (sharp)";
}

// A tick of the VGA's refresh, whatever the pace: a pause costs no more.
void WebPlatform::Idle(std::span<const std::uint8_t, kScreenBytes>, const DacPalette&) {
  Shown();
  if (while_idle_) while_idle_();
  intro_page_wait(1000.0 / kVgaRefreshHz);
  pacer_.Restart(FramePacer::Clock::now());
}

TimeOfDay WebPlatform::GetTimeOfDay() {
  const TimeOfDay t = first_time_of_day_ ? *first_time_of_day_ : LocalTimeOfDay();
  first_time_of_day_.reset();
  if (on_time_of_day_) on_time_of_day_(t);
  return t;
}

// As the desktop's: the ticks from the next one on come 1/factor as far apart.
void WebPlatform::SetPaceFactor(double factor) {
  if (!(factor > 0)) return;
  pacer_.SetPeriod(std::chrono::duration_cast<FramePacer::Clock::duration>(period_ / factor));
  intro_page_speed(factor);
}

void WebPlatform::ShowPaused(bool paused) { intro_page_paused(paused ? 1 : 0); }

void WebPlatform::WaitRetrace() { WaitUntil(pacer_.BeforeRetrace(FramePacer::Clock::now())); }

bool WebPlatform::EscapePressed() { return intro_page_escape_held() != 0; }

// A wait that has already passed returns at once, without leaving the
// program, except when unpaced: then every present gives the browser a task.
void WebPlatform::WaitUntil(FramePacer::Clock::time_point when) {
  const double ms =
      std::chrono::duration<double, std::milli>(when - FramePacer::Clock::now()).count();
  if (ms > 0 || unpaced_) intro_page_wait(ms);
}

void YieldToBrowser() { intro_page_yield(); }

double PageMilliseconds() { return intro_page_now(); }

}  // namespace intro
