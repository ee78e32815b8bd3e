#include "main/random.h"

#include <cassert>

namespace intro {

RandomState SeedFromTime(const TimeOfDay& time) {
  return {static_cast<std::uint16_t>(time.seconds * 256 + time.hundredths),
          static_cast<std::uint16_t>(time.hours * 256 + time.minutes)};
}

std::uint16_t NextRandom(RandomState& state, std::uint16_t range) {
  assert(range != 0);
  // A: low byte of S1 over low byte of S0; B: high byte of S1 over high byte of S0.
  const unsigned a = (state.s1 & 0xFFu) << 8 | (state.s0 & 0xFFu);
  const unsigned b = (state.s1 & 0xFF00u) | (state.s0 >> 8);
  const auto sum = static_cast<std::uint16_t>(a + b);
  state.s0 = static_cast<std::uint16_t>(b);
  state.s1 = sum;
  return static_cast<std::uint16_t>(sum % range);
}

std::uint16_t LcgRandom(std::uint32_t& state, std::uint16_t n) {
  state = state * 134775813u + 1u;
  return static_cast<std::uint16_t>((std::uint64_t{state} * n) >> 32);
}

}  // namespace intro
