// DrawStripes and BlurPage: the colour rules, both write
// modes, the mirror, the random draws, the lopsided blur kernel, the page's
// edges, and the two presented frames of a transition.
#include "gfx/stripes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gfx/page.h"

namespace intro {
namespace {

// One input of StripeColour with the colour it must give. The input is a signed 16-bit walk value
// and can lie far outside the range of a byte.
struct ColourCase {
  std::int16_t w;
  StripeRule rule;
  std::uint8_t colour;
};

TEST(StripeColourTest, BothRules) {
  // Raw keeps the low 8 bits, so -1 gives 255 and 256 gives 0. The Offset rows fit adding 40,
  // keeping the low 8 bits and turning a result of 200 or more into 0: 159 gives 199, 160 gives 0,
  // and -97 gives -57, which is 199 as a byte. The rows sit in pairs on both sides of these
  // limits.
  const ColourCase cases[] = {
      {0, StripeRule::Offset, 40},    {-40, StripeRule::Offset, 0},
      {-41, StripeRule::Offset, 0},   {-96, StripeRule::Offset, 0},
      {-97, StripeRule::Offset, 199}, {-150, StripeRule::Offset, 146},
      {150, StripeRule::Offset, 190}, {159, StripeRule::Offset, 199},
      {160, StripeRule::Offset, 0},   {216, StripeRule::Offset, 0},
      {-1, StripeRule::Raw, 255},     {256, StripeRule::Raw, 0},
      {123, StripeRule::Raw, 123},    {-32768, StripeRule::Raw, 0},
  };
  for (const ColourCase& c : cases)
    EXPECT_EQ(StripeColour(c.w, c.rule), c.colour)
        << c.w << (c.rule == StripeRule::Raw ? " raw" : " offset");
}

// The same stripes, written out plainly: the colour of every (row pair, column).
std::vector<std::uint8_t> ExpectedField(int first_column, StripeRule rule, std::int16_t start,
                                        RandomState random) {
  // One colour per row pair and column of the left half, 160 to a row pair. Columns before
  // first_column stay 0 and still draw no random number. The random state is taken by value, so
  // the caller's seed is not advanced.
  std::vector<std::uint8_t> colours(100 * 160, 0);
  for (int r = 0; r < 100; ++r) {
    std::int16_t w = start;
    for (int x = first_column; x < 160; ++x) {
      // A draw of 0, 1 or 2 less 1 moves the walk by -1, 0 or +1. The step comes before the colour
      // is taken, so start itself is not drawn as such, and the cast keeps the walk in 16 bits.
      w = static_cast<std::int16_t>(w + NextRandom(random, 3) - 1);
      colours[160 * r + x] = StripeColour(w, rule);
    }
  }
  return colours;
}

// One call of DrawStripes: where the walk begins, how a walk value becomes a colour, whether the
// colour replaces or adds to the pixel, and the value each row pair starts from.
struct StripeCase {
  int first_column;
  StripeRule rule;
  StripeMode mode;
  std::int16_t start;
};

TEST(DrawStripesTest, FieldOfEachVariantAndMode) {
  const StripeCase cases[] = {
      {10, StripeRule::Offset, StripeMode::Store, 0},   // Screen
      {10, StripeRule::Offset, StripeMode::Add, 0},     // Title
      {0, StripeRule::Raw, StripeMode::Store, 123},     // Object
      {10, StripeRule::Raw, StripeMode::Add, 123},      // Landscape
      {37, StripeRule::Raw, StripeMode::Store, -5000},  // any column, any start
      {159, StripeRule::Offset, StripeMode::Add, 7},
  };
  for (const StripeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first column " << c.first_column << ", start " << c.start);
    const RandomState seed{0x1234, 0xBEEF};
    const auto colours = ExpectedField(c.first_column, c.rule, c.start, seed);
    std::vector<std::uint8_t> page(kPageBytes);
    // Since 7 is odd, the pattern runs through all 256 byte values and neighbouring pixels differ.
    // A write to a wrong place therefore shows up, and the Add cases meet pixels that wrap.
    for (std::size_t o = 0; o < page.size(); ++o) page[o] = static_cast<std::uint8_t>(o * 7 + 200);
    const std::vector<std::uint8_t> before = page;
    RandomState random = seed;
    DrawStripes(page, c.first_column, c.rule, c.mode, c.start, random);

    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int o = 320 * y + x;
        // Column 319 maps to 0 and column 160 to 159. With a first column of 10, the columns 0 to
        // 9 and 310 to 319 must keep their old bytes.
        const int column = std::min(x, 319 - x);  // the mirror
        if (column < c.first_column) {
          ASSERT_EQ(page[o], before[o]) << x << "," << y;
          continue;
        }
        const std::uint8_t colour = colours[160 * (y / 2) + column];
        const auto want = c.mode == StripeMode::Store
                              ? colour
                              : static_cast<std::uint8_t>(before[o] + colour);
        ASSERT_EQ(page[o], want) << x << "," << y;
      }

    // 100 * (160 - first column) draws of NextRandom(3).
    RandomState advanced = seed;
    // The final state counts as a result too, because whatever draws next continues from it. A
    // first column of 10 means 15000 draws, one of 159 means 100; the mirrored and doubled pixels
    // draw nothing of their own.
    for (int n = 0; n < 100 * (160 - c.first_column); ++n) NextRandom(advanced, 3);
    EXPECT_EQ(random.s0, advanced.s0);
    EXPECT_EQ(random.s1, advanced.s1);
  }
}

TEST(DrawStripesTest, MirroredAndTwoRowsHighInStoreMode) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  RandomState random{77, 991};
  DrawStripes(page, 0, StripeRule::Raw, StripeMode::Store, 123, random);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) {
      ASSERT_EQ(page[320 * y + x], page[320 * y + 319 - x]) << x << "," << y;
      // y ^ 1 is the other row of the pair: 0 and 1 swap, as do 2 and 3.
      ASSERT_EQ(page[320 * y + x], page[320 * (y ^ 1) + x]) << x << "," << y;
    }
  // Every row pair restarts at 123: the first step gives 122, 123 or 124.
  for (int y = 0; y < 200; ++y) EXPECT_LE(std::abs(page[320 * y] - 123), 1) << y;
}

TEST(DrawStripesTest, AddModeWraps) {
  // With a start of 60 and the offset rule, colours near the edge are about
  // 100; 200 + 100 wraps to 44.
  std::vector<std::uint8_t> page(kPageBytes, 200), stored(kPageBytes, 0);
  // Two equal states make both calls walk the same path, so the stored page holds exactly the
  // colours that were added to the other one.
  RandomState a{5, 6}, b{5, 6};
  DrawStripes(page, 0, StripeRule::Offset, StripeMode::Add, 60, a);
  DrawStripes(stored, 0, StripeRule::Offset, StripeMode::Store, 60, b);
  EXPECT_EQ(StripeColour(60, StripeRule::Offset), 100);
  for (std::size_t o = 0; o < kPageBytes; ++o)
    ASSERT_EQ(page[o], static_cast<std::uint8_t>(200 + stored[o])) << o;
  // Without a wrap a sum starting from 200 cannot be below 200, so a smaller minimum proves that
  // at least one pixel passed 255.
  EXPECT_LT(*std::min_element(page.begin(), page.end()), 200);  // some did wrap
}

// The stripes written out plainly: one NextRandom(3) per step, four checked writes.
void ReferenceStripes(std::vector<std::uint8_t>& t, int first_column, StripeRule rule,
                      StripeMode mode, std::int16_t start, RandomState& random) {
  // Offsets outside the page are dropped one by one, while the walk and its draws go on. This
  // keeps the random state independent of the page size.
  const auto write = [&](long o, std::uint8_t c) {
    if (o < 0 || o >= static_cast<long>(t.size())) return;
    t[o] = mode == StripeMode::Store ? c : static_cast<std::uint8_t>(t[o] + c);
  };
  // For row pair 1 and column 10 the four offsets are 650 and 970, then their mirrors 949 and
  // 1269. A negative column is not clipped: -1 reaches into the row before, and only offsets below
  // 0 are dropped. From column 160 on the inner loop does not run and nothing is drawn.
  for (long r = 0; r < 100; ++r) {
    std::int16_t w = start;
    for (long x = first_column; x <= 159; ++x) {
      w = static_cast<std::int16_t>(w + NextRandom(random, 3) - 1);
      const std::uint8_t c = StripeColour(w, rule);
      for (const long o : {640 * r + x, 640 * r + x + 320, 640 * r + 319 - x, 640 * r + 639 - x})
        write(o, c);
    }
  }
}

// Random page contents: uniform, or mostly 255 (the largest sums), or sparse.
std::vector<std::uint8_t> RandomPage(std::mt19937& rng, std::size_t bytes) {
  std::vector<std::uint8_t> page(bytes);
  // The kind is chosen once per page, but each byte takes one draw whatever the kind. A draw of
  // 10, for example, stays 10 in the first two kinds and becomes 0 in the sparse one.
  const auto kind = rng() % 3;
  for (auto& b : page) {
    const auto v = static_cast<std::uint8_t>(rng());
    b = kind == 0 ? v : kind == 1 ? (v < 16 ? v : 255) : (v < 8 ? v : 0);
  }
  return page;
}

TEST(DrawStripesTest, MatchesThePlainWalkForRandomCases) {
  // The fixed seed repeats the same cases on each run. Adding, removing or reordering a draw
  // changes all the cases after it.
  std::mt19937 rng(12345);
  const std::size_t sizes[] = {kPageBytes, kPage2Bytes, kPageBytes - 1, 1000};
  const int columns[] = {0, 1, 10, 150, 158, 159, 160, -1, -7, 200};
  for (int n = 0; n < 300; ++n) {
    // The first 200 cases alternate between the two full page sizes; the later ones also take a
    // page one byte short and one of 1000 bytes, where many writes must be dropped.
    const std::size_t bytes = n < 200 ? sizes[n % 2] : sizes[n % 4];
    const int first_column = n % 3 == 0 ? static_cast<int>(rng() % 160) : columns[n % 10];
    const auto rule = rng() % 2 ? StripeRule::Raw : StripeRule::Offset;
    const auto mode = rng() % 2 ? StripeMode::Add : StripeMode::Store;
    const auto start = static_cast<std::int16_t>(rng());
    const RandomState seed{static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng())};
    SCOPED_TRACE(::testing::Message() << "case " << n << ": " << bytes << " bytes, column "
                                      << first_column << ", start " << start);
    std::vector<std::uint8_t> page = RandomPage(rng, bytes), expected = page;
    RandomState random = seed, expected_random = seed;
    DrawStripes(page, first_column, rule, mode, start, random);
    ReferenceStripes(expected, first_column, rule, mode, start, expected_random);
    ASSERT_EQ(page, expected);
    ASSERT_EQ(random.s0, expected_random.s0);
    ASSERT_EQ(random.s1, expected_random.s1);
  }
}

// The blur written out plainly: zero outside the first min(size, 64000) bytes,
// and offsets outside them left alone.
void ReferenceBlur(std::vector<std::uint8_t>& t, int first, int last) {
  // The pass works in place in rising order, so the left and upper neighbours are already blurred
  // while the right and lower ones are still old. Using a copy of the page as the source would
  // give a different, symmetric result.
  const int size = static_cast<int>(std::min(t.size(), kPageBytes));
  const auto at = [&](int o) { return o >= 0 && o < size ? t[o] : 0; };
  for (int o = std::max(first, 0); o <= std::min(last, size - 1); ++o)
    t[o] = static_cast<std::uint8_t>((at(o - 1) + at(o + 1) + at(o - 320) + at(o + 320)) / 4);
}

TEST(BlurPageTest, LopsidedKernelOnOnePixel) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  const int x0 = 100, y0 = 50, o0 = 320 * y0 + x0;
  page[o0] = 255;
  BlurPage(page, 0, 63999);
  const auto at = [&](int dx, int dy) { return int{page[o0 + dx + 320 * dy]}; };
  struct Neighbour {
    int dx, dy, value;
  };
  // The pixels above and to the left see the old 255 and become 255 / 4 = 63. The centre then sees
  // those two: 126 / 4 = 31. The pixel to its right adds 31 and the 15 above it: 46 / 4 = 11.
  const Neighbour expected[] = {
      {0, -1, 63}, {-1, 0, 63}, {0, 0, 31}, {1, 0, 11}, {0, 1, 11},  // the cross
      {1, -1, 15}, {-1, 1, 15}, {1, 1, 5},  {-1, -1, 0},             // the diagonals
      {2, -1, 3},  {2, 0, 3},   {2, 1, 2},  {2, 2, 1},  {1, 2, 2},   // the tail
      {0, 2, 3},   {-1, 2, 3},  {3, 0, 0},  {0, 3, 0},  {-2, 0, 0},  {0, -2, 0},
  };
  for (const Neighbour& n : expected) EXPECT_EQ(at(n.dx, n.dy), n.value) << n.dx << "," << n.dy;
  // Nothing changes further up or further left, and the tail ends there.
  for (int o = 0; o < o0 - 320; ++o) ASSERT_EQ(page[o], 0) << o;
  EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(kPageBytes) - 15);
}

TEST(BlurPageTest, SumsWithoutOverflowAndTruncates) {
  struct Case {
    std::uint8_t left, right, up, down, result;
  };
  // The last case sums to 375, which gives 93; a sum kept in 8 bits would be 119 and give 29. Four
  // threes must give 3, so the division comes after the sum and not per neighbour.
  const Case cases[] = {{1, 1, 1, 0, 0}, {255, 255, 255, 255, 255}, {3, 3, 3, 3, 3},
                        {0, 0, 0, 7, 1}, {200, 100, 50, 25, 93}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> page(kPageBytes, 0);
    const int o = 320 * 100 + 160;
    page[o - 1] = c.left;
    page[o + 1] = c.right;
    page[o - 320] = c.up;
    page[o + 320] = c.down;
    page[o] = 99;  // the pixel's own value takes no part
    BlurPage(page, o, o);
    EXPECT_EQ(page[o], c.result);
  }
}

TEST(BlurPageTest, UniformPageKeepsItsBlurredRange) {
  std::vector<std::uint8_t> page(kPageBytes, 77);
  // The range is rows 1 to 198, where each pixel has all four neighbours on the page. At offset 0
  // two of them would count as zero and 77 would drop to 38.
  BlurPage(page, 320, 63679);
  EXPECT_EQ(std::count(page.begin(), page.end(), 77), static_cast<long>(kPageBytes));
}

TEST(BlurPageTest, MatchesThePlainPassForRandomRanges) {
  // Both ends are inclusive. The list includes single pixels, ends before and past the page, and
  // 500 to 400, which is empty and must change nothing.
  const int fixed[][2] = {{0, 63999}, {320, 63679}, {0, 0}, {63999, 63999}, {5, 700},
                          {63000, 63999}, {-50, 100}, {63900, 70000}, {500, 400}, {0, 65535}};
  // Ends near the page's edges and the rows next to them, or anywhere.
  const int marks[] = {0, 320, 640, 63359, 63679, 63999};
  std::mt19937 rng(54321);
  const auto near = [&] {
    if (rng() % 4 == 0) return static_cast<int>(rng() % 64000);
    // Lands within 40 pixels of a mark on either side, so some ends are negative or past 63999.
    return marks[rng() % 6] + static_cast<int>(rng() % 81) - 40;
  };
  const std::size_t sizes[] = {kPageBytes, kPage2Bytes, 1000, 700};
  for (int n = 0; n < 400; ++n) {
    int first, last;
    if (n < 10) {
      first = fixed[n][0], last = fixed[n][1];
    } else {
      first = near(), last = near();
      if (first > last && rng() % 8 != 0) std::swap(first, last);  // a few empty ones
    }
    const std::size_t bytes = n < 300 ? sizes[n % 2] : sizes[n % 4];
    SCOPED_TRACE(::testing::Message() << "case " << n << ": " << bytes << " bytes, " << first
                                      << ".." << last);
    const std::vector<std::uint8_t> before = RandomPage(rng, bytes);
    std::vector<std::uint8_t> expected = before;
    ReferenceBlur(expected, first, last);
    std::vector<std::uint8_t> page = before;
    BlurPage(page, first, last);
    ASSERT_EQ(page, expected);
    // Every block width, whichever BlurPage takes here (32 falls back to 16
    // without AVX2).
    for (const int widest : {1, 16, 32}) {
      // The blur overwrites its input, so each width starts again from the untouched page. Each
      // pixel needs the new value of its left neighbour, also inside a block, so the width must
      // not change the result.
      page = before;
      BlurPageBlocks(page, first, last, widest);
      ASSERT_EQ(page, expected) << "blocks of " << widest;
    }
  }
}

TEST(BlurPageTest, NothingOutsideTheFirst64000BytesIsReadOrWritten) {
  // Page2 is 65536 bytes: its bytes from 64000 on neither contribute nor change.
  std::vector<std::uint8_t> big(kPage2Bytes, 255), small(kPageBytes + 640, 255);
  // Zeros inside and 255 beyond make a stray read visible: one 255 among the neighbours of a pixel
  // in the last row would already turn it into 63.
  std::fill_n(big.begin(), kPageBytes, 0);
  std::fill_n(small.begin(), kPageBytes, 0);
  BlurPage(big, 0, 65535);
  // The span ends at 64000 bytes while its storage goes on for two more rows, so the 255s just
  // past the end would show a read or a write there.
  BlurPage(std::span<std::uint8_t>(small.data(), kPageBytes), 0, 63999);
  EXPECT_EQ(std::count(big.begin(), big.begin() + kPageBytes, 0), static_cast<long>(kPageBytes));
  EXPECT_EQ(std::count(big.begin() + kPageBytes, big.end(), 255), 1536);
  EXPECT_EQ(std::count(small.begin(), small.begin() + kPageBytes, 0), static_cast<long>(kPageBytes));
  EXPECT_EQ(std::count(small.begin() + kPageBytes, small.end(), 255), 640);
}

}  // namespace
}  // namespace intro
