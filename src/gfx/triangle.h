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
// each new row (row 0 is never recorded).
void WalkEdge(int x0, int y0, int x1, int y1, EdgeList& list);

// Adds a shade ramp to columns min(x1,x2) .. max(x1,x2)-1 of the row.
void AddSpan(std::span<std::uint8_t> page, std::int16_t x1, std::int16_t x2, std::int16_t row,
             int shadeRange, int shadeBase);

// Adds the triangle with corners P = point a, Q = point b, R = point c
// (ScreenX/ScreenY of the point tables). A corner off the page skips it whole.
void FillTriangle(std::span<std::uint8_t> page, const PointTables& points, int a, int b, int c);

}  // namespace intro
