// squares.cpp -- the tunnel's texture in Page2, 256 x 256 texels with 16-bit
// wrapping offsets: random 19 x 19 squares, each adding 11 (mod 256), so that
// overlaps pile up in steps. Shows only the screen transitions between batches.
#include <cassert>

#include "gfx/page.h"
#include "gfx/stripes.h"
#include "show/present.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {

void AddSquare(std::span<std::uint8_t> texture, int u, int v) {
  assert(texture.size() >= kPage2Bytes);
  // A run past column 255 goes on into the next texture row; past offset 65535
  // it wraps to offset 0.
  auto o = static_cast<std::uint16_t>(256 * v + u);
  for (int run = 0; run < 19; ++run) {
    for (int k = 0; k < 19; ++k) {
      std::uint8_t& t = texture[static_cast<std::uint16_t>(o + k)];
      t = static_cast<std::uint8_t>(t + 11);
    }
    o = static_cast<std::uint16_t>(o + 256);
  }
}

void ScatterBatch(std::span<std::uint8_t> texture, RandomState& random) {
  for (int n = 0; n < 200; ++n) {
    const int u = NextRandom(random, 256);
    const int v = NextRandom(random, 256);
    AddSquare(texture, u, v);
  }
}

void SquareScatter(State& s, int pass) {
  assert(pass == 1 || pass == 2);
  for (int batch = 0; batch < 2; ++batch) {
    if (pass == 2) ScreenTransition(s);
    ScatterBatch(s.Page2.span(), s.RandomState);
    ScreenTransition(s);
  }
}

}  // namespace intro
