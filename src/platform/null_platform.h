// null_platform.h -- the platform of every run that shows nothing: a
// recording, the page's ?record, the seek index's run. No window, no keys
// and no pacing: a virtual clock that advances one frame at each present and
// at no other time, the time of day it is given, and a stop when asked from
// outside (a signal). The tests' own, which scripts keys and watches the
// frames, is tests/support/scripted_platform.h.
#pragma once

#include <functional>
#include <span>

#include "base/virtual_clock.h"
#include "platform/platform.h"

namespace intro {

class NullPlatform final : public Platform {
 public:
  // Whether something outside the show asks it to stop.
  using QuitFn = std::function<bool()>;

  explicit NullPlatform(VirtualClock& clock, TimeOfDay time_of_day = {}, QuitFn quit = {})
      : clock_(clock), time_of_day_(time_of_day), quit_(std::move(quit)) {}

  void SetVideoMode(int) override {}
  void Present(std::span<const std::uint8_t, kScreenBytes>, const DacPalette&, FrameSource) override {
    ++clock_.frames;
  }
  void WaitRetrace() override {}  // the present that follows is the frame's one tick
  bool EscapePressed() override { return false; }
  bool QuitRequested() override { return quit_ && quit_(); }
  TimeOfDay GetTimeOfDay() override { return time_of_day_; }

 private:
  VirtualClock& clock_;
  TimeOfDay time_of_day_;
  QuitFn quit_;
};

}  // namespace intro
