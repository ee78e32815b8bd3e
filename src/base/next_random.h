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
// NextRandom takes its remainder of. The same arithmetic a byte at a time:
// with S1 = H:L and S0 = P:Q, the new low byte is P + Q and the new high
// byte L + H + the carry out of P + Q, and S0 becomes H:P. P and Q are the
// high bytes of the two steps before, so the new high byte's chain is one
// add with carry long: the carry comes from bytes a step older.
inline void NextRandomWords(RandomState& state, std::uint16_t* words, int n) {
  std::uint8_t h = static_cast<std::uint8_t>(state.s1 >> 8), l = static_cast<std::uint8_t>(state.s1);
  std::uint8_t p = static_cast<std::uint8_t>(state.s0 >> 8), q = static_cast<std::uint8_t>(state.s0);
  const auto step = [&](std::uint16_t& word) {
    std::uint8_t low;
    const bool carry = __builtin_add_overflow(p, q, &low);  // an add and an add with carry
    const auto high = static_cast<std::uint8_t>(h + l + carry);
    word = static_cast<std::uint16_t>(high << 8 | low);
    q = p;
    p = h;
    h = high;
    l = low;
  };
  // Four steps a round: the bytes then change places by renaming, not moves.
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    step(words[i]);
    step(words[i + 1]);
    step(words[i + 2]);
    step(words[i + 3]);
  }
  for (; i < n; ++i) step(words[i]);
  state.s0 = static_cast<std::uint16_t>(p << 8 | q);
  state.s1 = static_cast<std::uint16_t>(h << 8 | l);
}

}  // namespace intro
