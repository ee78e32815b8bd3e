// FillTriangle, WalkEdge and AddSpan: the worked triangles with their rows,
// columns and pixel values, the neighbouring-rows case, the skipped cases.
#include "gfx/triangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/page.h"

namespace intro {
namespace {

// Tests a triangle rasteriser at three levels: walking an edge into a list of row and column
// records, adding one shaded span to a page, and filling a whole triangle. Expected results come
// from literal tables, from ExpectedSpan, which redoes the shading arithmetic, and from
// ReferenceTriangle, which redoes the fill on top of the real WalkEdge. Pages are flat byte
// arrays, 320 pixels to a row, and drawing adds to what is there, so the fill tests start from
// zeroed pages.
struct Record {
  int row, col;
  bool operator==(const Record&) const = default;
};

// Entries count from 1 to length. The unused ones up to 200 must still be 0, so a walk that writes
// beyond the length it reports fails here too.
std::vector<Record> Records(const EdgeList& list) {
  std::vector<Record> r;
  for (int k = 1; k <= list.length; ++k) r.push_back({list.rows[k], list.cols[k]});
  for (int k = list.length + 1; k <= 200; ++k) {
    EXPECT_EQ(list.rows[k], 0) << k;
    EXPECT_EQ(list.cols[k], 0) << k;
  }
  return r;
}

struct WalkCase {
  const char* name;
  int x0, y0, x1, y1;
  std::vector<Record> records;
};

// A walk keeps the first pixel it meets on a row. From (100,10) to (120,14) it moves five columns
// per row: columns 103 to 107 lie on row 11 and only 103 is recorded; row 12 starts at 108.
TEST(WalkEdgeTest, RecordsTheFirstPixelOfEachRow) {
  const WalkCase cases[] = {
      {"P to Q, column-major", 100, 10, 120, 14,
       {{10, 100}, {11, 103}, {12, 108}, {13, 113}, {14, 118}}},
      {"R to Q, rising", 90, 16, 120, 14, {{16, 90}, {15, 98}, {14, 113}}},
      {"R to P, row-major", 90, 16, 100, 10,
       {{16, 90}, {15, 91}, {14, 93}, {13, 95}, {12, 96}, {11, 98}, {10, 100}}},
      {"row 0 is never recorded", 5, 0, 5, 3, {{1, 5}, {2, 5}, {3, 5}}},
      {"nor when the walk ends on it", 7, 2, 3, 0, {{2, 7}, {1, 5}}},
      {"one row, walked to the left", 30, 7, 20, 7, {{7, 30}}},
      {"a single point", 12, 9, 12, 9, {{9, 12}}},
      {"exact diagonal is column-major", 10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeList list;
    WalkEdge(c.x0, c.y0, c.x1, c.y1, list);
    EXPECT_EQ(Records(list), c.records);
  }
}

TEST(WalkEdgeTest, KeepsAtMost200Records) {
  EdgeList list;
  // Both walks share one list, since WalkEdge appends without clearing. Rows 1 to 199 take 199
  // entries, which leaves room for one record of the second walk.
  WalkEdge(0, 1, 0, 199, list);
  WalkEdge(1, 199, 1, 1, list);  // off the design: appends until the list is full
  EXPECT_EQ(list.length, 200);
  EXPECT_EQ(list.rows[199], 199);
  EXPECT_EQ(list.rows[200], 199);  // the second walk's first row; 198 no longer fits
}

// AddSpan's gain at pixel k of a span, written out once more for the expected pages.
int Gain(int range, int base, int length, int k) {
  // Multiplying before dividing keeps the ramp's fraction. With range 100, base 40 and length 20,
  // pixel 0 gains 25 + 10 + 1 = 36, pixel 1 gains 23 + 11 = 34 and the last one 12. The gain is at
  // least 1, so one span on a zeroed page leaves no covered pixel at 0.
  return (range % 256 / 4) * (length - k) / length + base % 256 / 4 + 1;
}

// The span FillTriangle adds for the columns xa, xb on a row.
void ExpectedSpan(std::vector<std::uint8_t>& page, int row, int xa, int xb) {
  // The shade of an end is the low byte of its negated column. On row 15, columns 98 and 91 give
  // 158 and 165, so the base is 158 and the range (7 + 15) / 2 = 11.
  const int ua = -xa & 0xFF, ub = -xb & 0xFF;
  const int lo = std::min(ua, ub), hi = std::max(ua, ub);
  const int left = std::min(xa, xb), length = std::max(xa, xb) - left;
  // The right-hand column is left out. Neither column 0 nor a length of 256 or more gets special
  // treatment here, so the tables may list only spans that are really drawn and shorter than that.
  for (int k = 0; k < length; ++k) {
    auto& px = page[320 * row + left + k];
    px = static_cast<std::uint8_t>(px + Gain((hi - lo + row) / 2, lo, length, k));
  }
}

struct Span {
  int row, xa, xb;
};

PointTables Corners(int px, int py, int qx, int qy, int rx, int ry) {
  PointTables t;
  t.ScreenX[1] = static_cast<std::int16_t>(px);
  t.ScreenY[1] = static_cast<std::int16_t>(py);
  t.ScreenX[2] = static_cast<std::int16_t>(qx);
  t.ScreenY[2] = static_cast<std::int16_t>(qy);
  t.ScreenX[3] = static_cast<std::int16_t>(rx);
  t.ScreenY[3] = static_cast<std::int16_t>(ry);
  return t;
}

// The order of spans does not affect the page, because additions modulo 256 commute. An empty list
// means the page must stay untouched.
struct TriangleCase {
  const char* name;
  int px, py, qx, qy, rx, ry;
  std::vector<Span> spans;
};

TEST(FillTriangleTest, SpansOfTheWorkedTriangles) {
  const TriangleCase cases[] = {
      // Pass 1 draws nothing, pass 2 row 15, pass 3 rows 14 to 11.
      {"P=(100,10) Q=(120,14) R=(90,16)", 100, 10, 120, 14, 90, 16,
       {{15, 98, 91}, {14, 93, 118}, {13, 95, 113}, {12, 96, 108}, {11, 98, 103}}},
      // Neighbouring rows: row 22 (Q's row) gets three overlapping spans.
      {"P=(184,20) Q=(143,22) R=(229,23)", 184, 20, 143, 22, 229, 23,
       {{21, 206, 173}, {22, 153, 185}, {22, 185, 221}, {22, 221, 153}}},
      {"three corners on one row", 10, 50, 200, 50, 100, 50, {}},
      {"three equal corners", 77, 77, 77, 77, 77, 77, {}},
      {"every span ends at column 0 or lies on row 0", 0, 0, 40, 0, 0, 30, {}},
  };
  for (const TriangleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PointTables t = Corners(c.px, c.py, c.qx, c.qy, c.rx, c.ry);
    std::vector<std::uint8_t> page(kPageBytes, 0), expected(kPageBytes, 0);
    for (const Span& s : c.spans) ExpectedSpan(expected, s.row, s.xa, s.xb);
    FillTriangle(page, t, 1, 2, 3);
    EXPECT_EQ(page, expected);
  }
}

TEST(FillTriangleTest, PixelValuesOfTheFirstExample) {
  const PointTables t = Corners(100, 10, 120, 14, 90, 16);
  std::vector<std::uint8_t> page(kPageBytes, 0);
  FillTriangle(page, t, 1, 2, 3);
  const auto row = [&](int y, int x0, int x1) {
    return std::vector<int>(page.begin() + 320 * y + x0, page.begin() + 320 * y + x1 + 1);
  };
  // Row 15: shadeRange 11, shadeBase 158. Row 11: shadeRange 8, shadeBase 153.
  EXPECT_EQ(row(15, 90, 98), (std::vector<int>{0, 42, 41, 41, 41, 40, 40, 40, 0}));
  EXPECT_EQ(row(11, 97, 103), (std::vector<int>{0, 41, 40, 40, 39, 39, 0}));
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(page[320 * 10 + x], 0);
    EXPECT_EQ(page[320 * 16 + x], 0);
  }
  // Row 22 of the second example: columns 153 to 220 are covered twice.
  const PointTables u = Corners(184, 20, 143, 22, 229, 23);
  std::vector<std::uint8_t> once(kPageBytes, 0), twice(kPageBytes, 0);
  ExpectedSpan(once, 22, 153, 185);
  FillTriangle(twice, u, 1, 2, 3);
  // At column 153 the first span gives 24 and the one between 221 and 153 adds 20, so 44 is
  // compared with 24.
  EXPECT_GT(twice[320 * 22 + 153], once[320 * 22 + 153]);
  EXPECT_GT(twice[320 * 22 + 220], 0);
  EXPECT_EQ(twice[320 * 22 + 221], 0);
  EXPECT_EQ(twice[320 * 22 + 152], 0);
}

TEST(FillTriangleTest, CornerRolesAreNotInterchangeable) {
  const PointTables t = Corners(100, 10, 120, 14, 90, 16);
  std::vector<std::uint8_t> pqr(kPageBytes, 0), qrp(kPageBytes, 0);
  FillTriangle(pqr, t, 1, 2, 3);
  // With the roles rotated, the edge between (120,14) and (90,16) is walked from its right end, so
  // on row 15 the walk no longer meets column 98 first, and the span ends move.
  FillTriangle(qrp, t, 2, 3, 1);
  EXPECT_NE(pqr, qrp);
}

TEST(FillTriangleTest, EveryInteriorRowGetsOneSpan) {
  // Corners on rows 30, 90, 150: no two on the same or neighbouring rows.
  const PointTables t = Corners(50, 30, 200, 90, 120, 150);
  std::vector<std::uint8_t> page(kPageBytes, 0);
  FillTriangle(page, t, 1, 2, 3);
  for (int y = 0; y < 200; ++y) {
    const auto first = page.begin() + 320 * y, last = first + 320;
    const auto lit_begin = std::find_if(first, last, [](auto v) { return v != 0; });
    // The top and bottom corner rows stay empty, but row 90, where the middle corner lies, must
    // get its span.
    if (y <= 30 || y >= 150) {
      EXPECT_EQ(lit_begin, last) << "row " << y;
      continue;
    }
    ASSERT_NE(lit_begin, last) << "row " << y;
    // One ramp: one run of lit pixels whose values never rise to the right.
    const auto lit_end = std::find(lit_begin, last, 0);
    EXPECT_TRUE(std::all_of(lit_end, last, [](auto v) { return v == 0; })) << "row " << y;
    EXPECT_TRUE(std::is_sorted(lit_begin, lit_end, std::greater<>())) << "row " << y;
  }
}

TEST(FillTriangleTest, ACornerOffThePageSkipsTheTriangle) {
  const int off[][2] = {{-1, 50}, {320, 50}, {100, -1}, {100, 200}, {-32768, 32767}};
  for (const auto& o : off) {
    SCOPED_TRACE(::testing::Message() << o[0] << "," << o[1]);
    for (int corner = 1; corner <= 3; ++corner) {
      PointTables t = Corners(100, 10, 120, 14, 90, 16);
      t.ScreenX[corner] = static_cast<std::int16_t>(o[0]);
      t.ScreenY[corner] = static_cast<std::int16_t>(o[1]);
      std::vector<std::uint8_t> page(kPageBytes, 0);
      FillTriangle(page, t, 1, 2, 3);
      EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(kPageBytes));
    }
  }
  // Point numbers outside the tables are skipped too.
  const PointTables t = Corners(100, 10, 120, 14, 90, 16);
  std::vector<std::uint8_t> page(kPageBytes, 0);
  FillTriangle(page, t, 1, 2, 226);
  FillTriangle(page, t, -1, 2, 3);
  EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(kPageBytes));
}

TEST(AddSpanTest, RampFromTheLeft) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  AddSpan(page, 30, 10, 5, 100, 40);  // D = 25, E = 10, L = 20
  const std::vector<int> expected = {36, 34, 33, 32, 31, 29, 28, 27, 26, 24,
                                     23, 22, 21, 19, 18, 17, 16, 14, 13, 12};
  EXPECT_EQ(std::vector<int>(page.begin() + 320 * 5 + 10, page.begin() + 320 * 5 + 30), expected);
  EXPECT_EQ(page[320 * 5 + 9], 0);
  EXPECT_EQ(page[320 * 5 + 30], 0);  // column right itself is not touched
  EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(kPageBytes) - 20);
}

struct SpanCase {
  const char* name;
  int x1, x2, row, range, base;
  int first_offset, count;  // pixels that gain, from first_offset on
};

// The length is taken modulo 256: columns 10 and 310 are 300 apart, which leaves 44. Compared as
// signed numbers, -5 is the left end, so that span starts at offset 955 and its first five pixels
// fall on columns 315 to 319 of row 2.
TEST(AddSpanTest, WhatItCoversAndWhatItDrops) {
  const SpanCase cases[] = {
      {"equal ends", 40, 40, 5, 100, 40, 0, 0},
      {"first end at column 0", 0, 40, 5, 100, 40, 0, 0},
      {"second end at column 0", 40, 0, 5, 100, 40, 0, 0},
      {"row 0", 10, 40, 0, 100, 40, 0, 0},
      {"only the low 8 bits of the shades", 11, 10, 5, 256 + 4, 256 + 8, 320 * 5 + 10, 1},
      {"a length of 256 is 0", 1, 257, 3, 0, 0, 0, 0},
      {"a length of 300 covers 44 pixels", 310, 10, 2, 0, 0, 320 * 2 + 10, 44},
      {"ends are compared signed", -5, 10, 3, 0, 0, 320 * 3 - 5, 15},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> page(kPageBytes, 0);
    AddSpan(page, static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.x2),
            static_cast<std::int16_t>(c.row), c.range, c.base);
    // Even with range and base 0 a covered pixel gains 1, so the zeros left show how many pixels
    // changed.
    EXPECT_EQ(std::count(page.begin(), page.end(), 0), static_cast<long>(kPageBytes) - c.count);
    for (int k = 0; k < c.count; ++k) EXPECT_NE(page[c.first_offset + k], 0) << k;
  }
}

// Every ramp the shades can give (D 0-63, L 1-255) against one division per
// pixel: the ramp is stepped without dividing, so a rounding slip would show
// in some corner of this table, and a span that wraps past offset 65535 takes
// the checked path.
TEST(AddSpanTest, EveryRampEqualsTheDivision) {
  std::vector<std::uint8_t> page(65536, 0);
  for (const int row : {5, 204}) {  // 204: the span runs past offset 65535 and wraps
    SCOPED_TRACE(row);
    for (int d = 0; d < 64; ++d)
      for (int length = 1; length < 256; ++length) {
        std::fill(page.begin(), page.end(), std::uint8_t{0});
        const int left = row == 5 ? 10 : 200;
        AddSpan(page, static_cast<std::int16_t>(left), static_cast<std::int16_t>(left + length),
                static_cast<std::int16_t>(row), 4 * d, 0);
        // Past the span's end (as far as sixteen pixels a step reach) nothing changes.
        for (int k = 0; k < length + 16; ++k) {
          const auto o = static_cast<std::uint16_t>(320 * row + left + k);
          const int expected = k < length ? Gain(4 * d, 0, length, k) : 0;
          if (page[o] != expected)
            FAIL() << "D " << d << " L " << length << " k " << k << ": " << int{page[o]};
        }
      }
  }
}

TEST(AddSpanTest, AdditionsWrapModulo256) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  // Close enough to 255 for a gain of 10 to pass it: 260 is stored as 4, and the second call's 4
  // makes 8.
  page[320 * 5 + 10] = 250;
  AddSpan(page, 11, 10, 5, 0, 36);  // D = 0, E = 9: a gain of 10
  EXPECT_EQ(page[320 * 5 + 10], 4);
  AddSpan(page, 11, 10, 5, 256 + 4, 256 + 8);  // D = 1, E = 2: 1 + 2 + 1
  EXPECT_EQ(page[320 * 5 + 10], 8);
}

TEST(AddSpanTest, NeverWritesPastAShortPage) {
  // The bytes behind the page make a stray write visible. Of the span's 20 pixels 10 fit on the
  // last row; the other 10 must be dropped.
  std::vector<std::uint8_t> guarded(kPageBytes + 1024, 0);
  std::span<std::uint8_t> page(guarded.data(), kPageBytes);
  AddSpan(page, 310, 330, 199, 100, 40);  // offsets 63990 to 64009
  EXPECT_EQ(std::count(guarded.begin(), guarded.end(), 0), static_cast<long>(guarded.size()) - 10);
  for (std::size_t o = kPageBytes; o < guarded.size(); ++o) ASSERT_EQ(guarded[o], 0);
}

// FillTriangle written out plainly: the same walks, every pair of entries
// compared, and the ramp with one division per pixel.
void ReferenceTriangle(std::vector<std::uint8_t>& page, int px, int py, int qx, int qy, int rx,
                       int ry) {
  // The walks must keep these directions, because the column recorded for a row depends on the end
  // a walk starts from.
  EdgeList pq, rq, rp;
  WalkEdge(px, py, qx, qy, pq);
  WalkEdge(rx, ry, qx, qy, rq);
  WalkEdge(rx, ry, px, py, rp);
  const auto pass = [&](const EdgeList& f, const EdgeList& s, int start) {
    // The first record of s is left out, and the last record of f meets only the second of s. In
    // the first worked triangle this keeps pass 1 from drawing row 14, where P-Q ends at column
    // 118 and R-Q at 113; pass 3 draws that row instead, from 93 to 118.
    for (int i = start; i <= f.length; ++i)
      for (int j = 2; j <= (i < f.length ? s.length : std::min(s.length, 2)); ++j) {
        if (f.rows[i] != s.rows[j]) continue;
        const int row = f.rows[i], xa = f.cols[i], xb = s.cols[j];
        if (xa == 0 || xb == 0 || xa == xb) continue;
        const int ua = -xa & 0xFF, ub = -xb & 0xFF;
        const int lo = std::min(ua, ub), hi = std::max(ua, ub);
        const int d = ((hi - lo + row) / 2 & 0xFF) / 4, e = lo / 4;
        // Only the length is cut to 8 bits, not the left column, so a span 300 columns wide keeps
        // its 44 leftmost pixels.
        const int left = std::min(xa, xb), length = (std::max(xa, xb) - left) & 0xFF;
        for (int k = 0; k < length; ++k) {
          auto& pixel = page[320 * row + left + k];
          pixel = static_cast<std::uint8_t>(pixel + d * (length - k) / length + e + 1);
        }
      }
  };
  pass(pq, rq, 2);
  pass(rq, rp, 2);
  // Starting at 1 lets R's own row take part, which matters when that row lies between those of P
  // and Q.
  pass(rp, pq, 1);
}

TEST(FillTriangleTest, MatchesThePlainRasteriserOnRandomTriangles) {
  std::uint32_t lcg = 12345;
  const auto next = [&](std::uint32_t n) {
    lcg = lcg * 134775813u + 1u;
    // The high half of the product scales the 32-bit state to 0 up to n - 1. The fixed start value
    // repeats the same triangles on each run.
    return static_cast<int>((std::uint64_t{lcg} * n) >> 32);
  };
  for (int n = 0; n < 3000; ++n) {
    // Mostly small triangles, some spanning the page, some with shared rows.
    const int span = n % 3 == 0 ? 320 : 40;
    const int x0 = next(320), y0 = next(200);
    int c[6] = {x0, y0, 0, 0, 0, 0};
    for (int k = 2; k < 6; k += 2) {
      // Offsets run from -20 to 19, or from -160 to 159 in the wide rounds. The clamps are needed:
      // ReferenceTriangle does not check its indices, while FillTriangle skips a triangle with a
      // corner off the page.
      c[k] = std::clamp(x0 + next(span) - span / 2, 0, 319);
      // When n is a multiple of 7, the other corners land within one row of the first, which
      // brings up the shared and neighbouring rows where spans can overlap.
      c[k + 1] = n % 7 == 0 ? y0 + next(3) - 1 : y0 + next(span) - span / 2;
      c[k + 1] = std::clamp(c[k + 1], 0, 199);
    }
    SCOPED_TRACE(::testing::Message() << "(" << c[0] << "," << c[1] << ") (" << c[2] << ","
                                      << c[3] << ") (" << c[4] << "," << c[5] << ")");
    const PointTables t = Corners(c[0], c[1], c[2], c[3], c[4], c[5]);
    std::vector<std::uint8_t> page(kPageBytes, 0), expected(kPageBytes, 0);
    FillTriangle(page, t, 1, 2, 3);
    ReferenceTriangle(expected, c[0], c[1], c[2], c[3], c[4], c[5]);
    ASSERT_EQ(page, expected);
  }
}

}  // namespace
}  // namespace intro
