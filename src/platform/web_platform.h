// web_platform.h -- the show in a browser page. The page's script (web/page.js,
// the object `introPage`) does what the browser does: the canvas, the keys,
// fullscreen, the tab's visibility; this side expands the palette, paces the
// presents and gives the browser control while it waits. Built only by the
// web build (emscripten with -sASYNCIFY: a wait here suspends the program and
// returns to the browser's event loop until the time has come).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/screen.h"
#include "base/time_of_day.h"
#include "base/timing.h"
#include "platform/input_pacing.h"
#include "platform/platform.h"

namespace intro {

struct WebOptions {
  // Presents per second at most; 0: unpaced (the browser still gets control
  // at every present).
  double fps = kVgaRefreshHz;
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
  // A page has nothing that asks the show to stop: closing the tab ends it all.
  bool QuitRequested() override { return false; }
  TimeOfDay GetTimeOfDay() override { return LocalTimeOfDay(); }

 private:
  void WaitUntil(FramePacer::Clock::time_point when);

  bool unpaced_;
  FramePacer pacer_;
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
