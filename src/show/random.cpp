/*
 * Makes one generator's seed from the clock and steps the other.
 */
#include "show/random.h"

namespace intro {

RandomState SeedFromTime(const TimeOfDay& time) {
  return {static_cast<std::uint16_t>(time.seconds * 256 + time.hundredths),
          static_cast<std::uint16_t>(time.hours * 256 + time.minutes)};
}

// From state 0 the first call leaves 1 and returns 0.
std::uint16_t LcgRandom(std::uint32_t& state, std::uint16_t n) {
  state = state * 134775813u + 1u;
  return static_cast<std::uint16_t>((std::uint64_t{state} * n) >> 32);
}

}  // namespace intro
