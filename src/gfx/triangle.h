// triangle.h -- flat, horizontally graded triangles added into a page.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gfx/ring.h"

namespace intro {

// Rows and columns met by one edge walk: records 1..length, the row and the
// column of the first pixel visited on it. Entries past length read 0.
struct EdgeList {
  std::array<std::uint16_t, 201> rows{};
  std::array<std::uint16_t, 201> cols{};
  int length = 0;
};

// Walks from (x0, y0) to (x1, y1), both on the page, appending a record for
// each new row (row 0 is never recorded) after the records already held; at
// most 200 records are kept.
void WalkEdge(int x0, int y0, int x1, int y1, EdgeList& list);

// Adds a shade ramp to columns min(x1,x2) .. max(x1,x2)-1 of the row: with
// D = (shadeRange mod 256) div 4, E = (shadeBase mod 256) div 4 and the 8-bit
// length L = (max - min) mod 256, pixel k (0 to L-1) gains (D*(L-k)) div L + E + 1,
// modulo 256. Nothing is drawn when x1 = 0, x2 = 0, row = 0 or L = 0 (a span of
// 256 pixels included). Offsets wrap at 65536; bytes past the page's end are
// not written.
void AddSpan(std::span<std::uint8_t> page, std::int16_t x1, std::int16_t x2, std::int16_t row,
             int shadeRange, int shadeBase);

// Adds the triangle with corners P = point a, Q = point b, R = point c
// (ScreenX/ScreenY of the point tables). A corner off the page (column outside
// 0-319 or row outside 0-199), or a point number outside the tables, skips it
// whole. Three span passes pair rows of the walks P->Q, R->Q and R->P:
// (PQ from entry 2, RQ), (RQ from entry 2, RP), (RP from entry 1, PQ).
void FillTriangle(std::span<std::uint8_t> page, const PointTables& points, int a, int b, int c);

}  // namespace intro
