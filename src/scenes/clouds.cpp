// clouds.cpp -- the cloud texture in Page5: thin random strokes accumulated
// with 16-bit wrap-around onto what the page holds, then five 2x2 box passes.
// Values end in 0-63; row 199 is cleared. Two screen transitions play meanwhile.
#include <algorithm>
#include <cassert>

#include "gfx/page.h"
#include "gfx/stripes.h"
#include "show/present.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {

void AddCloudUnit(std::span<std::uint8_t> page, int o) {
  assert(o >= 0 && o + 1 < static_cast<int>(page.size()));
  std::uint8_t* p = page.data() + o;
  const unsigned word = (p[0] | p[1] << 8) + 0x6060u;
  p[0] = static_cast<std::uint8_t>(word);
  p[1] = static_cast<std::uint8_t>(word >> 8);
}

void AccumulateStrokes(std::span<std::uint8_t> page, std::uint32_t& lcg) {
  assert(page.size() >= kPageBytes);
  for (int sweep = 1; sweep <= 5; ++sweep)
    for (int c = 0; c <= 319; ++c) {
      int p = c;
      // Rows 0 to 198; past column 319 the offset runs on into the next row.
      // The largest offset is 198*320 + 319 + 198 + 1 = 63878.
      for (int r = 0; r <= 198; ++r) {
        AddCloudUnit(page, 320 * r + p);
        p += LcgRandom(lcg, 2);
      }
    }
}

void SmoothClouds(std::span<std::uint8_t> page) {
  assert(page.size() >= kPageBytes);
  std::uint8_t* p = page.data();
  // All four inputs lie at o or later, so each output uses the pass's old values.
  // With a, b at o, o + 1 and c, d below them, the word sum gives
  // ((a + b + c + d + k) mod 256) div 4, k the carry of a + c.
  const auto smooth = [](unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned ac = a + c;
    return static_cast<std::uint8_t>(((ac + b + d + (ac >> 8)) & 0xFFu) >> 2);
  };
  for (int o = 0; o < 63679; ++o) p[o] = smooth(p[o], p[o + 1], p[o + 320], p[o + 321]);
  // The last output's lower-right input would be offset 64000, past the page: 0.
  p[63679] = smooth(p[63679], p[63680], p[63999], 0);
}

void BuildCloudTexture(State& s) {
  const std::span<std::uint8_t> page = s.Page5.span();
  AccumulateStrokes(page, s.LcgState);
  ScreenTransition(s);
  for (int pass = 0; pass < 5; ++pass) SmoothClouds(page);
  ScreenTransition(s);
  // Row 199 is never smoothed; it only fed row 198.
  std::fill(page.begin() + 63680, page.begin() + 64000, std::uint8_t{0});
}

}  // namespace intro
