// virtual_clock.h -- show time that advances only when a frame is presented.
// Shared by the null platform (which advances it) and by the
// off-line music (which renders the song up to it).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/timing.h"

namespace intro {

struct VirtualClock {
  double fps = kRecordFps;  // frames per second, > 0
  std::int64_t frames = 0;  // frames presented since the song started

  double Seconds() const { return static_cast<double>(frames) / fps; }
  // First sample of frame `frames + 1` at the given rate: round(frames * rate / fps).
  std::int64_t SampleAt(int rate) const {
    return std::llround(static_cast<double>(frames) * rate / fps);
  }
};

}  // namespace intro
