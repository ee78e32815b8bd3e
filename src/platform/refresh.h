// refresh.h -- which of the show's frames each refresh of the display shows.
// The show keeps its own clock (70.086 frames a second, or --fps); a display
// refreshes at its own rate, and each refresh shows the latest frame whose
// time on the show's clock has come. On a 60 Hz display one frame in seven
// is then never shown, at evenly spaced points; at 120 or 144 Hz each frame
// stays for one or two refreshes; at 140 Hz about two; on a variable-rate
// display (or 70 Hz) each frame once. Every frame is still made and counted:
// only what reaches the glass is chosen here. Times are seconds on any
// steady clock.
#pragma once

#include <cstdint>

namespace intro {

// The display's refresh as the window learns it (whole hertz; 0: not known)
// or as --display-rate sets it. kVariableRefresh: a display that refreshes
// when a frame comes.
constexpr int kVariableRefresh = -1;

class RefreshPicker {
 public:
  // hz > 0: a fixed rate; 0 or kVariableRefresh: every frame shown as it
  // comes.
  explicit RefreshPicker(int hz = 0) : hz_(hz) {}

  int hz() const { return hz_; }
  bool fixed() const { return hz_ > 0; }
  double period() const { return fixed() ? 1.0 / hz_ : 0.0; }

  // A refresh falls at `t` (the window opened; a vsync'd present returned
  // then): the later ones follow every period() from it.
  void Anchor(double t) {
    origin_ = t;
    last_ = -1;
  }

  // A frame whose time on the show's clock is `at` and whose successor's is
  // `next`: the time of the refresh that shows it, the first at or after
  // `at` when it comes before `next`; -1 when none does (the next frame is
  // the latest one at that refresh: this one is skipped). A show that does
  // not pace its frames (next <= at) has each frame shown at once when a
  // refresh has passed since the last one shown, and skipped otherwise.
  // Without a fixed rate every frame is shown at `at`.
  double RefreshFor(double at, double next);

  // The first refresh at or after t (t itself without a fixed rate).
  double NextRefresh(double t) const;

 private:
  int hz_;
  double origin_ = 0;
  std::int64_t last_ = -1;  // the refresh the last unpaced frame was shown at
};

}  // namespace intro
