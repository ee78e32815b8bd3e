// stripes.h -- the mirrored random-walk stripe field and the in-place
// four-neighbour blur (the screen transition is made of both).
#pragma once

#include <cstdint>
#include <span>

#include "base/next_random.h"

namespace intro {

enum class StripeRule { Offset, Raw };  // Offset: (w+40) mod 256, >= 200 -> 0; Raw: w mod 256
enum class StripeMode { Store, Add };

// The colour of walk value w by the rule.
std::uint8_t StripeColour(std::int16_t w, StripeRule rule);

// Paints columns first_column to 319 - first_column of all 200 rows, one
// NextRandom(3) per column step (100 * (160 - first_column) steps for
// first_column 0 to 160); each row pair restarts its walk at start. Row pair r
// writes columns x and 319 - x of rows 2r and 2r + 1, as linear offsets
// 640r + x (+320) and 640r + 319 - x (+320); an offset outside the target is
// dropped. Colours: offset rule c = (w + 40) mod 256, 0 if c >= 200; raw rule
// c = w mod 256. Store replaces the byte, Add adds c modulo 256.
void DrawStripes(std::span<std::uint8_t> target, int first_column, StripeRule rule,
                 StripeMode mode, std::int16_t start, RandomState& random);

// One in-place pass over offsets first..last (inclusive), increasing: the left
// and upper neighbours already hold new values:
//   t[o] = (t[o-1] + t[o+1] + t[o-320] + t[o+320]) div 4.
// Neighbours outside the target's first 64000 bytes contribute 0 (so a blur of
// 0..63999 never reads outside), and offsets outside them are not written.
void BlurPage(std::span<std::uint8_t> target, int first, int last);

// The same pass in blocks of at most `widest` pixels: 32 (where the processor
// has AVX2), 16 (SSE2) or 1. BlurPage takes the widest there is; tests and
// benchmarks hold each width to the others.
void BlurPageBlocks(std::span<std::uint8_t> target, int first, int last, int widest);

}  // namespace intro
