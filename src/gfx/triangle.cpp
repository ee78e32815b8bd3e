// triangle.cpp -- FillTriangle: three edge walks record the first column met on
// each row, three span passes pair the rows, AddSpan adds a shade ramp.
// Integer arithmetic only.
#include "gfx/triangle.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace intro {

namespace {

// ceil(2^32 / L) for the 8-bit span lengths L = 1 to 255 (entry 0 unused): a
// table, as a 64-bit division costs more than a short span's whole ramp.
constexpr std::array<std::uint64_t, 256> kReciprocals = [] {
  std::array<std::uint64_t, 256> r{};
  for (std::uint64_t l = 1; l < 256; ++l) r[l] = ((std::uint64_t{1} << 32) + l - 1) / l;
  return r;
}();

bool OnPage(int x, int y) { return x >= 0 && x < 320 && y >= 0 && y < 200; }

// Pairs rows of `first` (from entry `start`) with rows of `second` (from entry 2);
// the last entry of `first` is compared with entry 2 of `second` only. The rows
// of one walk on the page are strictly monotonic, so a row meets at most one
// entry of `second`: a row index finds it instead of comparing every pair.
void SpanPass(std::span<std::uint8_t> page, const EdgeList& first, const EdgeList& second,
              int start) {
  std::array<std::uint8_t, 200> entry_of_row{};  // 0: no entry of `second` from 2 on
  for (int j = 2; j <= second.length; ++j)
    if (second.rows[j] < 200) entry_of_row[second.rows[j]] = static_cast<std::uint8_t>(j);
  for (int i = start; i <= first.length; ++i) {
    const int row = first.rows[i];
    if (row >= 200) continue;
    const int j = entry_of_row[row];
    if (j == 0 || (i == first.length && j != 2)) continue;
    const int xf = first.cols[i];
    const int xs = second.cols[j];
    // The shade comes from the low byte of each negated column and the row.
    const int uf = -xf & 0xFF;
    const int us = -xs & 0xFF;
    const int lo = std::min(uf, us);
    const int hi = std::max(uf, us);
    AddSpan(page, static_cast<std::int16_t>(xf), static_cast<std::int16_t>(xs),
            static_cast<std::int16_t>(row), (hi - lo + row) / 2, lo);
  }
}

}  // namespace

void WalkEdge(int x0, int y0, int x1, int y1, EdgeList& list) {
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1;
  const int sy = y1 >= y0 ? 320 : -320;
  const bool row_major = dy > dx;  // an exact diagonal is column-major
  const int major = row_major ? dy : dx;
  const int minor = row_major ? dx : dy;
  const int major_step = row_major ? sy : sx;
  const int minor_step = row_major ? sx : sy;
  int p = 320 * y0 + x0;
  int e = major / 2;
  int last_row = 0;  // so row 0 is never recorded
  for (int n = 0; n <= major; ++n) {
    const int row = p / 320;
    // Row 0 ends a list, so it is never recorded: not at the start of a walk
    // and not at its end either.
    if (row != last_row && row != 0 && list.length < 200) {
      ++list.length;
      list.rows[list.length] = static_cast<std::uint16_t>(row);
      list.cols[list.length] = static_cast<std::uint16_t>(p - 320 * row);
      last_row = row;
    }
    p += major_step;
    if (e < minor) {
      p += minor_step;
      e += major - minor;
    } else {
      e -= minor;
    }
  }
}

void AddSpan(std::span<std::uint8_t> page, std::int16_t x1, std::int16_t x2, std::int16_t row,
             int shadeRange, int shadeBase) {
  if (x1 == 0 || x2 == 0 || row == 0) return;
  const int d = (shadeRange & 0xFF) / 4;
  const int e = (shadeBase & 0xFF) / 4;
  const int left = std::min(x1, x2);
  const int right = std::max(x1, x2);
  const int length = (right - left) & 0xFF;  // an 8-bit length
  if (length == 0) return;  // also a span of 256 pixels: its ramp would divide by 0
  // Pixel k gains (d*n) div L + e + 1 with n = L - k. With M = ceil(2^32 / L),
  // (x*M) >> 32 is x div L exactly for x = d*n < 2^14 (the rounding error
  // x*(M*L - 2^32) stays below 2^32), so the numerator times M is stepped
  // down by d*M as n falls: no division and no branch per pixel.
  const std::uint64_t reciprocal = kReciprocals[length];
  const std::uint64_t step = static_cast<std::uint64_t>(d) * reciprocal;
  std::uint64_t scaled = step * static_cast<std::uint64_t>(length);  // n = L
  const unsigned base = static_cast<unsigned>(e + 1);
  const auto gain = [&] {
    const auto g = static_cast<std::uint8_t>((scaled >> 32) + base);
    scaled -= step;
    return g;
  };
  // 16-bit offsets; a byte past the page's end is not written.
  const auto start = static_cast<std::uint16_t>(320 * row + left);
  if (std::size_t{start} + static_cast<std::size_t>(length) <= std::min<std::size_t>(page.size(), 65536)) {
    std::uint8_t* p = page.data() + start;  // the whole span lies inside, unwrapped
    for (int k = 0; k < length; ++k) p[k] = static_cast<std::uint8_t>(p[k] + gain());
    return;
  }
  for (int k = 0; k < length; ++k) {
    const auto o = static_cast<std::uint16_t>(start + k);
    const std::uint8_t g = gain();
    if (o < page.size()) page[o] = static_cast<std::uint8_t>(page[o] + g);
  }
}

void FillTriangle(std::span<std::uint8_t> page, const PointTables& points, int a, int b, int c) {
  const int last = static_cast<int>(points.ScreenX.size()) - 1;
  if (a < 0 || a > last || b < 0 || b > last || c < 0 || c > last) return;
  const int px = points.ScreenX[a], py = points.ScreenY[a];
  const int qx = points.ScreenX[b], qy = points.ScreenY[b];
  const int rx = points.ScreenX[c], ry = points.ScreenY[c];
  // The walk recovers rows and columns from linear offsets, which only holds
  // on the page: a triangle with a corner off it is not drawn at all.
  if (!OnPage(px, py) || !OnPage(qx, qy) || !OnPage(rx, ry)) return;

  EdgeList pq, rq, rp;
  WalkEdge(px, py, qx, qy, pq);
  WalkEdge(rx, ry, qx, qy, rq);
  WalkEdge(rx, ry, px, py, rp);
  SpanPass(page, pq, rq, 2);
  SpanPass(page, rq, rp, 2);
  SpanPass(page, rp, pq, 1);
}

}  // namespace intro
