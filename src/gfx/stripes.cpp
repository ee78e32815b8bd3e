// stripes.cpp -- the stripe field, the blur and the screen transition. Besides
// display.cpp, the only file that presents: each pass of a transition is a frame.
#include "gfx/stripes.h"

#include <algorithm>

#include "gfx/display.h"
#include "gfx/page.h"
#include "main/state.h"

namespace intro {

std::uint8_t StripeColour(std::int16_t w, StripeRule rule) {
  const auto low = static_cast<std::uint8_t>(w);
  if (rule == StripeRule::Raw) return low;
  const auto c = static_cast<std::uint8_t>(low + 40);  // an 8-bit addition
  return c >= 200 ? 0 : c;
}

void DrawStripes(std::span<std::uint8_t> target, int first_column, StripeRule rule,
                 StripeMode mode, std::int16_t start, RandomState& random) {
  // Offsets are plain ints over the page as one linear array; the columns 0 to
  // 159 that the callers pass keep them inside the first 64000 bytes, and a
  // write outside the target is dropped.
  const auto size = static_cast<long>(target.size());
  const auto write = [&](long o, std::uint8_t c) {
    if (o < 0 || o >= size) return;
    if (mode == StripeMode::Store)
      target[o] = c;
    else
      target[o] = static_cast<std::uint8_t>(target[o] + c);
  };
  for (long r = 0; r < 100; ++r) {
    const long base = 640 * r;
    std::int16_t w = start;  // every row pair starts afresh
    for (long x = first_column; x <= 159; ++x) {
      w = static_cast<std::int16_t>(w + NextRandom(random, 3) - 1);
      const std::uint8_t c = StripeColour(w, rule);
      write(base + x, c);
      write(base + x + 320, c);
      write(base + 319 - x, c);
      write(base + 319 - x + 320, c);
    }
  }
}

void BlurPage(std::span<std::uint8_t> target, int first, int last) {
  const long size = static_cast<long>(std::min(target.size(), kPageBytes));
  std::uint8_t* t = target.data();
  const auto at = [&](long o) -> unsigned { return o >= 0 && o < size ? t[o] : 0u; };
  const auto blur_checked = [&](long o) {
    t[o] = static_cast<std::uint8_t>((at(o - 1) + at(o + 1) + at(o - 320) + at(o + 320)) / 4);
  };
  const long lo = std::max<long>(first, 0);
  const long hi = std::min<long>(last, size - 1);
  if (lo > hi) return;
  // Offsets 320 to size - 321 have all four neighbours inside: no checks there.
  const long inner_lo = std::max<long>(lo, 320);
  const long inner_hi = std::min<long>(hi, size - 321);
  long o = lo;
  for (; o <= hi && o < inner_lo; ++o) blur_checked(o);
  if (o <= inner_hi) {
    unsigned left = t[o - 1];  // the new value just written carries on in a register
    for (; o <= inner_hi; ++o) {
      left = (left + t[o + 1] + t[o - 320] + t[o + 320]) >> 2;
      t[o] = static_cast<std::uint8_t>(left);
    }
  }
  for (; o <= hi; ++o) blur_checked(o);
}

void ScreenTransition(State& s) {
  DrawStripes(s.Screen, 10, StripeRule::Offset, StripeMode::Store, 0, s.RandomState);
  PresentScreen(s, FrameSource::TransitionStripes);
  BlurPage(s.Screen, 320, 63679);
  PresentScreen(s, FrameSource::TransitionBlur);
}

}  // namespace intro
