// title.cpp -- five words in block letters, wobbled, lit by smeared random
// lines, over a stripe field. 41 frames a word; ends on the first frame of a
// sixth word period or after a frame in which ESC is seen.
#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

#include "gfx/blocktext.h"
#include "show/present.h"
#include "gfx/line.h"
#include "gfx/page.h"
#include "gfx/stripes.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

constexpr int kLastOffset = static_cast<int>(kPageBytes) - 1;

// Selected by WordCount 1 to 5. The "$" ends the text and counts in the length.
constexpr std::array<std::string_view, 5> kTitleWords = {
    "KORVEL$", "and$", "ZANDIK$", "present$", "ZORBLAXIANTo$"};

// The first frame of a word period.
void BeginWord(State& s) {
  s.WordCount = static_cast<std::int16_t>(s.WordCount + 1);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page5.span());
  // A sixth period keeps the fifth word: the table has no sixth row.
  if (s.WordCount >= 1 && s.WordCount <= 5) SetText(s.TextString, kTitleWords[s.WordCount - 1]);
  if (s.WordCount == 5) SetMusicPosition(s, 8);
  // The cursor counts the "$" that is not drawn: words sit 8 pixels left of centre.
  s.cursor.y = 80;
  s.cursor.x = static_cast<std::int16_t>(160 - 8 * s.TextString.length);
  DrawBlockText(s.Page5.span(), s.TextString, s.cursor);
  s.TitleCounter = -200;
  s.WobbleOffset = static_cast<std::int16_t>(20 * s.WordCount);
}

}  // namespace

void WobbleCopy(std::span<const std::uint8_t> text, std::span<std::uint8_t> out,
                const Tables& tables, std::int16_t offset) {
  assert(text.size() >= kPageBytes && out.size() >= kPageBytes);
  assert(offset + 40 >= 1 && offset + 280 <= 700);
  const auto& w = tables.WobbleTable;
  // The column picks the vertical shift, the row the horizontal one. Source and
  // target are different pages, so the loops may run row by row.
  for (int b = 50; b <= 150; ++b) {
    const int dx = w[offset + b];
    std::uint8_t* row = out.data() + 320 * b;
    for (int a = 40; a <= 280; ++a) row[a] = text[320 * (b + w[offset + a]) + a + dx];
  }
}

namespace {

// One smear output from the new left value and the old right one:
// (left + right) div 2, less 1 when at least 1.
int SmearStep(int left, int right) {
  const int sum = left + right - 2;
  return (sum > 0 ? sum : 0) >> 1;
}

// The plain pass: one chain of add, clamp and shift through the whole page.
void SmearSerial(std::uint8_t* p) {
  int left = 0;  // the left neighbour of offset 0 reads 0
  for (int i = 0; i < kLastOffset; ++i) {
    left = SmearStep(left, p[i + 1]);
    p[i] = static_cast<std::uint8_t>(left);
  }
  p[kLastOffset] = static_cast<std::uint8_t>(SmearStep(left, 0));  // nothing right of 63999
}

}  // namespace

// The pass is one long dependency chain; to run it several times faster the
// page is cut into segments whose chains run side by side. A segment's true
// left value is known only once the segment before it is done, but the step is
// monotone in the left value and no output exceeds 253 ((253 + 255 - 2) div 2),
// so wherever the chains started from 0 and from 253 meet, every start gives
// that same value and the rest of the segment no longer depends on it. The
// few outputs before the meeting point are recomputed at the end with the true
// left value. A segment whose two chains never meet (a page of nearly all 255
// can do that) sends the whole page through the plain pass.
void SmearPage(std::span<std::uint8_t> page) {
  assert(page.size() >= kPageBytes);
  std::uint8_t* p = page.data();
  constexpr int kSegments = 8;
  constexpr int kSegment = static_cast<int>(kPageBytes) / kSegments;
  constexpr int kHighest = 253;

  // Old values that in-place writes of a neighbouring range would destroy:
  // the first pixel of the next segment (right neighbour of a segment's last
  // pixel) and the pixel at each meeting point.
  std::array<int, kSegments> next_first{}, left{}, from{}, meet{}, old_at_meet{};
  for (int k = 0; k < kSegments; ++k) next_first[k] = k + 1 < kSegments ? p[(k + 1) * kSegment] : 0;

  for (int k = 1; k < kSegments; ++k) {
    const int last = (k + 1) * kSegment - 1;
    int lo = 0, hi = kHighest, i = k * kSegment;
    for (;; ++i) {
      if (i == last) return SmearSerial(p);  // nothing has been written yet
      lo = SmearStep(lo, p[i + 1]);
      hi = SmearStep(hi, p[i + 1]);
      if (lo == hi) break;
    }
    meet[k] = i;
    old_at_meet[k] = p[i];
    left[k] = lo;
    from[k] = i + 1;
  }
  for (int k = 1; k < kSegments; ++k) p[meet[k]] = static_cast<std::uint8_t>(left[k]);

  // All segments side by side up to the shortest; each then on to its end.
  int common = kSegment;
  for (int k = 0; k < kSegments; ++k) common = std::min(common, (k + 1) * kSegment - 1 - from[k]);
  for (int t = 0; t < common; ++t) {
#pragma GCC unroll 8
    for (int k = 0; k < kSegments; ++k) {
      const int i = from[k] + t;
      left[k] = SmearStep(left[k], p[i + 1]);
      p[i] = static_cast<std::uint8_t>(left[k]);
    }
  }
  for (int k = 0; k < kSegments; ++k) {
    const int last = (k + 1) * kSegment - 1;
    int l = left[k];
    for (int i = from[k] + common; i < last; ++i) {
      l = SmearStep(l, p[i + 1]);
      p[i] = static_cast<std::uint8_t>(l);
    }
    p[last] = static_cast<std::uint8_t>(SmearStep(l, next_first[k]));
  }

  // The outputs before each meeting point, from the true left value: the
  // last output of the segment before, which the meeting made final.
  for (int k = 1; k < kSegments; ++k) {
    int l = p[k * kSegment - 1];
    for (int i = k * kSegment; i < meet[k]; ++i) {
      l = SmearStep(l, i + 1 == meet[k] ? old_at_meet[k] : p[i + 1]);
      p[i] = static_cast<std::uint8_t>(l);
    }
  }
}

void LightLetters(std::span<std::uint8_t> frame, std::span<const std::uint8_t> glow) {
  assert(frame.size() >= kPageBytes && glow.size() >= kPageBytes);
  std::uint8_t* __restrict f = frame.data();
  const std::uint8_t* __restrict g = glow.data();
  // Branch-free, so that it vectorises: a lit pixel keeps all bits of glow + 1.
  for (std::size_t i = 0; i < kPageBytes; ++i) {
    const auto lit = static_cast<std::uint8_t>(f[i] != 0 ? 0xFF : 0);
    f[i] = static_cast<std::uint8_t>((g[i] + 1) & lit);
  }
}

void TitleFrame(State& s) {
  if (s.TitleCounter < 200)
    s.TitleCounter = static_cast<std::int16_t>(s.TitleCounter + 10);
  else
    BeginWord(s);

  CopyPage(s.Page5.span(), s.Page2.span());
  WobbleCopy(s.Page5.span(), s.Page2.span(), s.tables, s.WobbleOffset);
  s.WobbleOffset = static_cast<std::int16_t>(s.WobbleOffset + 3);

  // 200 on a period's first frame, down by 5 a frame to 0 on its last.
  const int colour = 100 - s.TitleCounter / 2;
  for (int n = 0; n < 20; ++n) {
    // Drawn in this order: x1, y1, x2, y2.
    const auto x1 = static_cast<std::int16_t>(LcgRandom(s.LcgState, 320));
    const auto y1 = static_cast<std::int16_t>(LcgRandom(s.LcgState, 200));
    const auto x2 = static_cast<std::int16_t>(LcgRandom(s.LcgState, 320));
    const auto y2 = static_cast<std::int16_t>(LcgRandom(s.LcgState, 200));
    DrawLine(s.Page1.span(), x1, y1, x2, y2, colour);
  }
  SmearPage(s.Page1.span());
  LightLetters(s.Page2.span(), s.Page1.span());

  DrawStripes(s.Page2.span(), 10, StripeRule::Offset, StripeMode::Add, 0, s.RandomState);
  BlurPage(s.Page2.span(), 320, 63679);
  PresentPage(s, s.Page2.span(), FrameSource::Title);
}

void StartTitle(State& s) {
  s.WordCount = 0;
  s.TitleCounter = 200;
}

bool TitleStep(State& s) {
  TitleFrame(s);
  return !(s.WordCount > 5 || EscapePressed(s));
}

}  // namespace intro
