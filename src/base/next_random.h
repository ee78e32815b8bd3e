// next_random.h -- NextRandom, the fast 16-bit generator behind the stripe
// fields, seeded from the time of day (so it differs from run to run). The
// graphics draw with it and the show seeds and keeps its state.
#pragma once

#include <cstdint>

namespace intro {

// The whole state of NextRandom: two 16-bit words.
struct RandomState {
  std::uint16_t s0 = 0;
  std::uint16_t s1 = 0;
};

// Advances the state and returns (new S1) mod range, as an unsigned 16-bit
// division. range is never 0. Inline: the stripe fields call it 15000 times a
// pass with the constant range 3, which then needs no general division.
inline std::uint16_t NextRandom(RandomState& state, std::uint16_t range) {
  // A: low byte of S1 over low byte of S0; B: high byte of S1 over high byte of S0.
  const unsigned a = (state.s1 & 0xFFu) << 8 | (state.s0 & 0xFFu);
  const unsigned b = (state.s1 & 0xFF00u) | (state.s0 >> 8);
  const auto sum = static_cast<std::uint16_t>(a + b);
  state.s0 = static_cast<std::uint16_t>(b);
  state.s1 = sum;
  return static_cast<std::uint16_t>(sum % range);
}

// n steps of NextRandom at once: words[i] is the new S1 of step i, the word
// NextRandom takes its remainder of. The same arithmetic summed in another
// order: with a = the low bytes of S1:S0 and b = the high bytes, S1 becomes
// a + b = (S1 << 8) + (S1 & 0xFF00) + e, where e = high(S0) + low(S0) depends
// only on S0, so that S1's own chain is three operations long. The bits above
// 16 that S1 << 8 leaves only ever move up: the low 16 bits are exact.
inline void NextRandomWords(RandomState& state, std::uint16_t* words, int n) {
  std::uint32_t s0 = state.s0, s1 = state.s1;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = (s0 >> 8) + (s0 & 0xFFu);
    s0 = (s1 & 0xFF00u) | (s0 >> 8);
    s1 = (s1 << 8) + ((s1 & 0xFF00u) + e);
    words[i] = static_cast<std::uint16_t>(s1);
  }
  state.s0 = static_cast<std::uint16_t>(s0);
  state.s1 = static_cast<std::uint16_t>(s1);
}

}  // namespace intro
