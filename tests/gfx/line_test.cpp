// DrawLine: pixel lists per direction, the asymmetry of A->B against B->A,
// the 16-bit offset wrap.
#include "gfx/line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gfx/page.h"

namespace intro {
namespace {

using Pixels = std::vector<std::pair<int, int>>;

// The coordinates are int here and narrowed to 16 bits at the call. Keep them inside 320x200,
// because the test reads page[x + 320 * y] for each listed pixel without a bounds check.
struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  Pixels pixels;  // in drawing order
};

// The lit pixels of a page, in offset order.
Pixels LitPixels(const std::vector<std::uint8_t>& page) {
  Pixels lit;
  for (std::size_t o = 0; o < page.size(); ++o)
    if (page[o]) lit.emplace_back(static_cast<int>(o % 320), static_cast<int>(o / 320));
  return lit;
}

// Works on its own copy, so the case table keeps its drawing order. The key matches the scan order
// of LitPixels, which makes the two lists comparable with ==, and a pixel listed twice would fail
// the comparison.
Pixels SortedByOffset(Pixels p) {
  std::sort(p.begin(), p.end(), [](auto a, auto b) {
    return a.first + 320 * a.second < b.first + 320 * b.second;
  });
  return p;
}

// From (0, 0) to (4, 1) the ideal row at x = 2 is 0.5, and the tie keeps the starting row: (2, 0)
// one way, (2, 1) the other. From (10, 0) to (0, 2) the row gains 0.2 a step, so step 3 (0.6)
// enters row 1 and step 8 (1.6) row 2.
const LineCase kCases[] = {
    {"single pixel", 5, 5, 5, 5, {{5, 5}}},
    {"x major, right", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
    {"x major, left: the half-way row stays with the start", 4, 1, 0, 0,
     {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
    {"y major, down", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
    {"y major, up", 1, 4, 0, 0, {{1, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
    {"diagonal is x major", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"diagonal up-left", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
    {"x falling, y rising", 10, 0, 0, 2,
     {{10, 0}, {9, 0}, {8, 0}, {7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 2}, {1, 2}, {0, 2}}},
    {"horizontal, left", 319, 199, 316, 199, {{319, 199}, {318, 199}, {317, 199}, {316, 199}}},
    {"vertical, up", 7, 3, 7, 0, {{7, 3}, {7, 2}, {7, 1}, {7, 0}}},
};

TEST(DrawLineTest, PixelsOfEachDirection) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> page(kPageBytes, 0);
    // The colour 0x1C7 is wider than a byte; its low eight bits, 0xC7, are what must reach the
    // page.
    DrawLine(page, static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
             static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), 0x1C7);
    EXPECT_EQ(LitPixels(page), SortedByOffset(c.pixels));
    for (auto [x, y] : c.pixels) EXPECT_EQ(page[x + 320 * y], 0xC7) << x << "," << y;
  }
}

TEST(DrawLineTest, BothEndsAndMajorDeltaPlusOnePixels) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  DrawLine(page, 17, 190, 301, 3, 9);
  EXPECT_EQ(page[17 + 320 * 190], 9);
  EXPECT_EQ(page[301 + 320 * 3], 9);
  // dx is 284 and dy is 187, so the line is x major and lights one pixel in each of 285 columns.
  EXPECT_EQ(LitPixels(page).size(), 301u - 17u + 1u);
}

TEST(DrawLineTest, OverwritesInsteadOfBlending) {
  std::vector<std::uint8_t> page(kPageBytes, 200);
  DrawLine(page, 0, 0, 2, 0, 100);
  EXPECT_EQ(page[0], 100);
  EXPECT_EQ(page[1], 100);
  EXPECT_EQ(page[2], 100);
  EXPECT_EQ(page[3], 200);
}

TEST(DrawLineTest, OffsetWrapsAt65536AndStaysInsideAShortPage) {
  // Row 205 starts at offset 65600 = 64 (mod 65536).
  std::vector<std::uint8_t> big(kPage2Bytes, 0);
  DrawLine(big, 0, 205, 3, 205, 1);
  EXPECT_EQ(LitPixels(big), (Pixels{{64, 0}, {65, 0}, {66, 0}, {67, 0}}));

  // Row 204 lies at offsets 65280 to 65599: past a 64000-byte page, then wrapping.
  std::vector<std::uint8_t> guarded(kPageBytes + 2000, 0);
  std::span<std::uint8_t> page(guarded.data(), kPageBytes);
  // The buffer behind the span has 66000 bytes, so a write at 65530 to 65535, or an unwrapped one
  // up to 65539, would show up in LitPixels.
  DrawLine(page, 250, 204, 259, 204, 1);  // offsets 65530 to 65539 -> 65530..65535, 0..3
  EXPECT_EQ(LitPixels(guarded), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

}  // namespace
}  // namespace intro
