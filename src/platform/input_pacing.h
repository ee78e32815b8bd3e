// input_pacing.h -- the window platform's two pieces of logic that need no
// window: the ESC test and the frame pacer. Kept apart so tests can drive them.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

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
// How far to move the next present for a picture `sync` frames behind the
// sound (Overlay::sync; negative: ahead of it): a picture two frames or more
// ahead waits an eighth of a period longer, one two or more behind comes
// that much sooner, frame after frame until they are within a frame again.
// So the presents keep to a sound device whose clock runs apart from the
// ticks' (70.086 presents a second against the song's 70 frames, or a
// driver that sleeps whole milliseconds); nothing moves within the slack,
// or when the ticks are not about the show's own 70 a second (--fps 0 does
// not pace, --fps 30 asks for fewer frames than the song's, and gets them).
inline std::chrono::steady_clock::duration SyncShift(std::int64_t sync,
                                                     std::chrono::steady_clock::duration period) {
  constexpr std::int64_t kSlack = 2;
  using std::chrono::duration;
  if (period < duration<double>(1.0 / 77) || period > duration<double>(1.0 / 63)) return {};
  if (sync <= -kSlack) return period / 8;
  if (sync >= kSlack) return -period / 8;
  return {};
}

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

  // The tick the latest wait was for: the present's time on the show's
  // clock (the start, or the time the ticks last restarted from).
  Clock::time_point tick() const { return next_; }
  Clock::duration period() const { return period_; }
  // From the next tick on, ticks this far apart.
  void SetPeriod(Clock::duration period) { period_ = period; }

  // Moves the ticks from the next one on by d (later when positive): the
  // picture kept in step with a sound device whose clock is not the ticks'.
  void Shift(Clock::duration d) { next_ += d; }

  // Ticks that came more than a tick late (the show fell behind and the
  // ticks restarted from then), since the pacer was made.
  std::int64_t late() const { return late_; }

 private:
  Clock::time_point NextTick(Clock::time_point now) {
    if (period_ <= Clock::duration::zero()) return now;
    next_ += period_;
    if (next_ < now - period_) {
      next_ = now;
      ++late_;
    }
    return next_ > now ? next_ : now;
  }

  Clock::duration period_;
  Clock::time_point next_;
  bool retrace_waited_ = false;
  std::int64_t late_ = 0;
};

// The rate of presents over about the last second: the presents after the
// oldest one kept that is at most a second old, over the time since it.
class PresentMeter {
 public:
  using Clock = std::chrono::steady_clock;

  void Presented(Clock::time_point at) {
    times_[next_ % times_.size()] = at;
    ++next_;
  }
  // 0 until two presents have been made.
  double Rate(Clock::time_point now) const {
    const std::size_t kept = std::min<std::size_t>(next_, times_.size());
    if (kept < 2) return 0;
    const Clock::time_point newest = times_[(next_ - 1) % times_.size()];
    std::size_t count = 1;  // presents after `oldest`, newest included
    Clock::time_point oldest = times_[(next_ - 2) % times_.size()];
    for (std::size_t back = 2; back <= kept; ++back) {
      const Clock::time_point t = times_[(next_ - back) % times_.size()];
      if (now - t > std::chrono::seconds(1)) break;
      oldest = t;
      count = back - 1;
    }
    const double seconds = std::chrono::duration<double>(newest - oldest).count();
    return seconds > 0 ? static_cast<double>(count) / seconds : 0;
  }

 private:
  std::array<Clock::time_point, 256> times_{};
  std::size_t next_ = 0;
};

}  // namespace intro
