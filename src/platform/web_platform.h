// web_platform.h -- the show in a browser page. The page's script (web/page/*.js,
// the object `introPage`) does what the browser does: the canvas, the keys,
// fullscreen, the tab's visibility; this side expands the palette, paces the
// presents and gives the browser control while it waits. Built only by the
// web build (emscripten with -sASYNCIFY: a wait here suspends the program and
// returns to the browser's event loop until the time has come).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/screen.h"
#include "base/time_of_day.h"
#include "base/timing.h"
#include "platform/input_pacing.h"
#include "platform/overlay.h"
#include "platform/platform.h"

namespace intro {

struct WebOptions {
  // Presents per second at most; 0: unpaced (the browser still gets control
  // at every present).
  double fps = kVgaRefreshHz;
  // What GetTimeOfDay answers first (then the clock's time), and who is
  // told each answer.
  std::optional<TimeOfDay> first_time_of_day;
  std::function<void(TimeOfDay)> on_time_of_day;
  // Whether the page wants this run stopped (another song waits to play);
  // none: nothing stops it.
  std::function<bool()> stop_requested;
  // Work done at each tick of a pause (or a show that waits on the page),
  // before the browser gets its turn.
  std::function<void()> while_idle;
};

class WebPlatform final : public Platform {
 public:
  explicit WebPlatform(const WebOptions& options);

  // 0x13 shows the canvas (black until the first frame), 0x03 the console.
  void SetVideoMode(int mode) override;
  // Waits for the frame's tick (and, in a hidden tab, until the tab shows
  // again), then draws the frame on the page.
  void Present(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette,
               FrameSource source) override;
  void WaitRetrace() override;
  bool EscapePressed() override;
  // The page stops a run only for another song (closing the tab ends it all).
  bool QuitRequested() override { return stop_requested_ && stop_requested_(); }
  TimeOfDay GetTimeOfDay() override;
  // The viewer's keys and the page's controls, in the order they came.
  bool NextViewerKey(ViewerKey& key) override;
  std::int64_t SeekFrame() override { return seek_frame_; }
  // One refresh tick with the held frame on the page.
  void Idle(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette) override;
  // The presents paced at factor times the rate given; the page is told (its
  // speed control, and its sound no longer sets the pace of the picture).
  void SetPaceFactor(double factor) override;
  void ShowPaused(bool paused) override;

  void SetOverlaySource(OverlaySource* source) override { overlay_source_ = source; }
  // The look is the page's: it draws the picture (web/page/25-look.js).
  const char* CycleLook() override;
  std::string LookText() override;

  // The song's frames for the frame on the page (the page's time, links and
  // scrubber), asked with the overlay's lines (#info) once after each
  // presented frame, when the viewer has done with it (its keys taken, a
  // skip's song let go): the frame is the one on the page until the next.
  void set_song_frames(std::function<std::int64_t()> fn) { song_frames_ = std::move(fn); }

 private:
  void WaitUntil(FramePacer::Clock::time_point when);
  void Shown();
  PresentStats Stats() const;

  std::optional<TimeOfDay> first_time_of_day_;
  std::function<void(TimeOfDay)> on_time_of_day_;
  std::function<bool()> stop_requested_;
  std::function<void()> while_idle_;
  bool unpaced_;
  FramePacer::Clock::duration period_;
  FramePacer pacer_;
  OverlaySource* overlay_source_ = nullptr;
  std::function<std::int64_t()> song_frames_;
  bool presented_ = false;  // a frame since the page was last told of one
  // What the page was last told: #info's lines and pattern, whether the
  // panel is open, the latest feedback's number.
  std::string sent_text_, sent_pattern_;
  bool sent_open_ = false;
  bool sent_help_ = false, key_table_sent_ = false;
  std::uint64_t feedback_serial_ = 0;
  int display_hz_ = 0;  // the page's display and frames shown, at the latest present
  double shown_ = 0;
  std::array<double, 64> present_times_{};  // the latest presents' page times, a ring
  std::size_t present_count_ = 0;
  std::int64_t seek_frame_ = 0;
  // R, G, B, A bytes as the canvas takes them; alpha always 255.
  std::array<std::uint32_t, kScreenBytes> rgba_{};
};

// Gives the browser one task's worth of control (a MessageChannel message:
// no 4 ms timer clamp) and comes back. For off-line runs, called every few
// milliseconds of work.
void YieldToBrowser();

// The page's clock, in milliseconds (performance.now()).
double PageMilliseconds();

}  // namespace intro
