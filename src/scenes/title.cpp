// title.cpp -- five words in block letters, wobbled, lit by smeared random
// lines, over a stripe field. 41 frames a word; ends on the first frame of a
// sixth word period or after a frame in which ESC is seen.
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "gfx/blocktext.h"
#include "gfx/display.h"
#include "gfx/line.h"
#include "gfx/page.h"
#include "gfx/stripes.h"
#include "main/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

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

void SmearPage(std::span<std::uint8_t> page) {
  assert(page.size() >= kPageBytes);
  std::uint8_t* p = page.data();
  // v = max(left + right - 2, 0) div 2 is (left + right) div 2, less 1 when at
  // least 1. `left` carries the value just written.
  unsigned left = 0;
  constexpr int kLast = static_cast<int>(kPageBytes) - 1;
  int i = 0;
  while (i < kLast) {
    // Runs of zeros stay zero: skip 8 outputs at once when the left value,
    // the 8 pixels and their right neighbours are all 0.
    if (left == 0 && i + 9 <= kLast) {
      std::uint64_t word;
      std::memcpy(&word, p + i + 1, 8);
      if (word == 0 && p[i] == 0) {
        i += 8;
        continue;
      }
    }
    const int sum = static_cast<int>(left + p[i + 1]) - 2;
    left = sum > 0 ? static_cast<unsigned>(sum) >> 1 : 0u;
    p[i] = static_cast<std::uint8_t>(left);
    ++i;
  }
  // Offset 63999 has no right neighbour inside the page: it reads 0.
  const int sum = static_cast<int>(left) - 2;
  p[kLast] = static_cast<std::uint8_t>(sum > 0 ? sum >> 1 : 0);
}

void LightLetters(std::span<std::uint8_t> frame, std::span<const std::uint8_t> glow) {
  assert(frame.size() >= kPageBytes && glow.size() >= kPageBytes);
  std::uint8_t* f = frame.data();
  const std::uint8_t* g = glow.data();
  for (std::size_t i = 0; i < kPageBytes; ++i)
    f[i] = f[i] != 0 ? static_cast<std::uint8_t>(g[i] + 1) : std::uint8_t{0};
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

void TitleScene(State& s) {
  s.WordCount = 0;
  s.TitleCounter = 200;
  do {
    TitleFrame(s);
  } while (!(s.WordCount > 5 || EscapePressed(s)));
}

}  // namespace intro
