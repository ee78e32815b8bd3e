// output_clock.h -- a recording's output frames against the show's clock. The
// show presents kRecordFps frames per virtual second whatever the output rate;
// output frame k (k = 1, 2, ...) is at time k / N and shows show frame
// max(1, floor(kRecordFps * k / N)), the last one presented at or before that
// time. N is an exact fraction (29.97 is 2997/100), so no error builds up.
// Its sound is the song's samples from round(kAudioRate * (k - 1) / N) up to,
// not including, round(kAudioRate * k / N).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/timing.h"
#include "show/show_time.h"

namespace intro {

// Output frames per second as num / den in lowest terms, 0 < num / den <= 1000.
struct FrameRate {
  std::int64_t num = 70;
  std::int64_t den = 1;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
};

// A positive decimal number up to 1000 with at most 6 decimals ("70", "29.97",
// "0.5"), reduced; nullopt for anything else (0, 1001, -1, "abc", "1e2").
std::optional<FrameRate> ParseFrameRate(std::string_view text);

class OutputClock {
 public:
  explicit OutputClock(FrameRate rate = {}) : rate_(rate) {}
  FrameRate rate() const { return rate_; }

  // max(1, floor(kRecordFps * k / N)).
  std::int64_t ShowFrameOf(std::int64_t k) const;
  // Whether output frame k's time is at or before show frame j's present:
  // k / N <= j / kRecordFps. Output frame k can be written once show frame j
  // has been presented, the first j for which this holds.
  bool ReadyAt(std::int64_t k, std::int64_t j) const;
  // round(kAudioRate * k / N): where output frame k's sound ends and k + 1's
  // begins (0 for k = 0).
  std::int64_t SampleAt(std::int64_t k) const;
  // k / N in seconds.
  double Seconds(std::int64_t k) const;
  // The first output frame whose time is at or after t (at least 1).
  std::int64_t FirstAtOrAfter(ShowTime t) const;
  // The last output frame whose time is before t (0 when none is).
  std::int64_t LastBefore(ShowTime t) const;
  // The output frame on screen at time t: the last one whose time is at or
  // before t, max(1, floor(t * N)).
  std::int64_t OnScreenAt(ShowTime t) const;

  // The output frames that show frame j's present makes ready, from `next`
  // up to `last`: emit(k, shows_j) for each in order, shows_j false when it
  // shows frame j - 1 (its time fell between the two presents). `next` is
  // left at the first frame not yet ready.
  template <typename Emit>
  void PickReady(std::int64_t j, std::int64_t& next, std::int64_t last, Emit&& emit) const {
    for (; next <= last && ReadyAt(next, j); ++next) emit(next, ShowFrameOf(next) == j);
  }
  // After the show's last present, frame j: the output ends with the first
  // frame at or after its time, so emit(k) for each from `next` up to that
  // one (and `last`), all showing frame j.
  template <typename Emit>
  void PickToEnd(std::int64_t j, std::int64_t& next, std::int64_t last, Emit&& emit) const {
    for (const std::int64_t end = std::min(last, FirstAtOrAfter(ShowTime{j, kRecordFps})); next <= end; ++next)
      emit(next);
  }

 private:
  FrameRate rate_;
};

}  // namespace intro
