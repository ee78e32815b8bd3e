// stripes.h -- the mirrored random-walk stripe field, the in-place
// four-neighbour blur, and the screen transition built from both.
#pragma once

#include <cstdint>
#include <span>

#include "main/random.h"

namespace intro {

struct State;

enum class StripeRule { Offset, Raw };  // Offset: (w+40) mod 256, >= 200 -> 0; Raw: w mod 256
enum class StripeMode { Store, Add };

// Paints columns first_column to 319 - first_column of all 200 rows, one
// NextRandom(3) per column step; each row pair restarts its walk at start.
void DrawStripes(std::span<std::uint8_t> target, int first_column, StripeRule rule,
                 StripeMode mode, std::int16_t start, RandomState& random);

// One in-place pass over offsets first..last (inclusive), increasing: the left
// and upper neighbours already hold new values. Neighbours outside the
// target's first 64000 bytes contribute 0.
void BlurPage(std::span<std::uint8_t> target, int first, int last);

// Stripes straight onto the Screen, then blur of rows 1 to 198: two presented
// frames (transition-stripes, transition-blur).
void ScreenTransition(State& s);

}  // namespace intro
