// input_pacing.h -- the window platform's two pieces of logic that need no
// window: the ESC test and the frame pacer. Kept apart so tests can drive them.
#pragma once

#include <chrono>

namespace intro {

// Answers as the keyboard port did: the port holds the most recent scan code,
// so ESC reads as held from its press (repeats included) until its release or
// any other key's press or release. Losing the focus counts as a release.
class EscapeTracker {
 public:
  void KeyDown(bool is_escape) { held_ = is_escape; }
  void KeyUp() { held_ = false; }
  void FocusLost() { held_ = false; }
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Presents at most one frame per refresh tick. WaitRetrace waits for the next
// tick itself, and the present that follows it does not wait again, so the
// two together take one refresh. A show that falls more than a tick behind
// does not rush to catch up: the ticks restart from now. A period of zero
// never waits.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(Clock::duration period, Clock::time_point start = Clock::now())
      : period_(period), next_(start) {}

  void Restart(Clock::time_point now) { next_ = now; retrace_waited_ = false; }

  // The time to sleep until before presenting (now: no wait).
  Clock::time_point BeforePresent(Clock::time_point now) {
    if (retrace_waited_) {
      retrace_waited_ = false;
      return now;
    }
    return NextTick(now);
  }

  Clock::time_point BeforeRetrace(Clock::time_point now) {
    retrace_waited_ = true;
    return NextTick(now);
  }

 private:
  Clock::time_point NextTick(Clock::time_point now) {
    if (period_ <= Clock::duration::zero()) return now;
    next_ += period_;
    if (next_ < now - period_) next_ = now;
    return next_ > now ? next_ : now;
  }

  Clock::duration period_;
  Clock::time_point next_;
  bool retrace_waited_ = false;
};

}  // namespace intro
