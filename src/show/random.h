// random.h -- the two random sources.
// NextRandom (base/next_random.h): fast 16-bit generator seeded from the time
// of day (varies per run); the graphics draw with it.
// LcgRandom: 32-bit linear congruential generator from state 0 (same every run).
#pragma once

#include <cstdint>

#include "base/next_random.h"
#include "base/time_of_day.h"

namespace intro {

// NextRandom's start: S0 = seconds*256 + hundredths, S1 = hours*256 + minutes.
RandomState SeedFromTime(const TimeOfDay& time);

// state = state*134775813 + 1 (mod 2^32); returns (state*n) div 2^32, 0 to n-1.
std::uint16_t LcgRandom(std::uint32_t& state, std::uint16_t n);

}  // namespace intro
