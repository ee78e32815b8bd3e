// triangle.cpp -- FillTriangle: three edge walks record the first column met on
// each row, three span passes pair the rows, AddSpan adds a shade ramp.
// Integer arithmetic only.
#include "gfx/triangle.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace intro {

namespace {

// ceil(2^32 / L) for the 8-bit span lengths L = 1 to 255 (entry 0 unused): a
// table, as a 64-bit division costs more than a short span's whole ramp.
constexpr std::array<std::uint64_t, 256> kReciprocals = [] {
  std::array<std::uint64_t, 256> r{};
  for (std::uint64_t l = 1; l < 256; ++l) r[l] = ((std::uint64_t{1} << 32) + l - 1) / l;
  return r;
}();

#if defined(__SSE2__)
// x div L as the high half of x times M, shifted right by t, for every x below
// 2^14 and L = 2 to 255: t = floor(log2(L - 1)) and M = ceil(2^(16+t) / L),
// which stays below 2^16; the error x*(M*L - 2^(16+t)) < 2^14 * L stays
// below 2^(16+t). Entries 0 and 1 are unused.
struct ShortReciprocal {
  std::uint16_t m;
  int t;
};
constexpr std::array<ShortReciprocal, 256> kShortReciprocals = [] {
  std::array<ShortReciprocal, 256> r{};
  for (int l = 2; l < 256; ++l) {
    int t = 0;
    while ((2 << t) <= l - 1) ++t;
    r[l] = {static_cast<std::uint16_t>(((1 << (16 + t)) + l - 1) / l), t};
  }
  return r;
}();

// Adds the ramp (d*n) div L + base for n = L down to 1 to p[0] .. p[L-1],
// modulo 256, sixteen pixels a step; L >= 2, and p[0] to p[16 ceil(L/16) - 1]
// all lie inside the page (those from L on are stored back unchanged).
void AddRampSixteens(std::uint8_t* p, int length, int d, unsigned base) {
  const ShortReciprocal rec = kShortReciprocals[length];
  const __m128i m = _mm_set1_epi16(static_cast<short>(rec.m));
  const __m128i t = _mm_cvtsi32_si128(rec.t);
  const __m128i dv = _mm_set1_epi16(static_cast<short>(d));
  const __m128i bv = _mm_set1_epi16(static_cast<short>(base));
  const __m128i zero = _mm_setzero_si128();
  const __m128i sixteen = _mm_set1_epi16(16);
  // n = L - k for the pixels k of the block: at most 255, and above -16.
  __m128i n_lo = _mm_sub_epi16(_mm_set1_epi16(static_cast<short>(length)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
  __m128i n_hi = _mm_sub_epi16(n_lo, _mm_set1_epi16(8));
  const auto gains = [&](__m128i n) {
    const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(dv, n), m), t);
    return _mm_and_si128(_mm_add_epi16(q, bv), _mm_cmpgt_epi16(n, zero));  // 0 past the span
  };
  for (int k = 0; k < length; k += 16, p += 16) {
    const __m128i g = _mm_packus_epi16(gains(n_lo), gains(n_hi));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_add_epi8(old, g));
    n_lo = _mm_sub_epi16(n_lo, sixteen);
    n_hi = _mm_sub_epi16(n_hi, sixteen);
  }
}
#endif

bool OnPage(int x, int y) { return x >= 0 && x < 320 && y >= 0 && y < 200; }

// Calls record(row, column) at the first pixel of each new row met on the
// walk from (x0, y0) to (x1, y1), both on the page, row 0 excepted.
template <class Record>
void Walk(int x0, int y0, int x1, int y1, Record record) {
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1;
  const int sy = y1 >= y0 ? 1 : -1;
  const bool row_major = dy > dx;  // an exact diagonal is column-major
  const int major = row_major ? dy : dx;
  const int minor = row_major ? dx : dy;
  // The walk steps through linear offsets 320 y + x; between two points on
  // the page x and y stay on it, so the offset's row and column are y and x.
  const int major_x = row_major ? 0 : sx, major_y = row_major ? sy : 0;
  const int minor_x = row_major ? sx : 0, minor_y = row_major ? 0 : sy;
  int x = x0, y = y0;
  int e = major / 2;
  int last_row = 0;  // so row 0 is never recorded
  for (int n = 0; n <= major; ++n) {
    // Row 0 ends a list, so it is never recorded: not at the start of a walk
    // and not at its end either.
    if (y != last_row && y != 0) {
      record(y, x);
      last_row = y;
    }
    x += major_x;
    y += major_y;
    if (e < minor) {
      x += minor_x;
      y += minor_y;
      e += major - minor;
    } else {
      e -= minor;
    }
  }
}

// One walk's records as FillTriangle keeps them. A walk's rows move by one
// row each (y is monotonic and steps by at most one row), so entry j lies on
// row first_row + (j - 1) * step and only the columns need storing; at most
// 199 rows (1 to 199) are met.
struct Edge {
  int first_row = 0;
  int step = 1;
  int length = 0;
  std::array<std::uint16_t, 200> cols;  // entries 1..length; no need to clear the rest

  Edge(int x0, int y0, int x1, int y1) : step(y1 >= y0 ? 1 : -1) {
    Walk(x0, y0, x1, y1, [&](int row, int col) {
      if (length == 0) first_row = row;
      if (length < 199) cols[++length] = static_cast<std::uint16_t>(col);
    });
  }
  int row(int j) const { return first_row + (j - 1) * step; }
};

// Pairs rows of `first` (from entry `start`) with rows of `second` (from entry 2);
// the last entry of `first` is compared with entry 2 of `second` only. A row
// meets at most one entry of `second`, found from the row itself.
void SpanPass(std::span<std::uint8_t> page, const Edge& first, const Edge& second, int start) {
  for (int i = start; i <= first.length; ++i) {
    const int row = first.row(i);
    const int j = 1 + (row - second.first_row) * second.step;
    if (j < 2 || j > second.length || (i == first.length && j != 2)) continue;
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
  Walk(x0, y0, x1, y1, [&](int row, int col) {
    if (list.length >= 200) return;
    ++list.length;
    list.rows[list.length] = static_cast<std::uint16_t>(row);
    list.cols[list.length] = static_cast<std::uint16_t>(col);
  });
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
#if defined(__SSE2__)
  // Sixteen pixels at a time while whole blocks of sixteen lie inside the
  // page; the pixels of the last block past the span gain 0.
  const std::size_t blocks = (static_cast<std::size_t>(length) + 15) / 16;
  if (length >= 2 && std::size_t{start} + 16 * blocks <= std::min<std::size_t>(page.size(), 65536)) {
    AddRampSixteens(page.data() + start, length, d, base);
    return;
  }
#endif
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

  const Edge pq(px, py, qx, qy), rq(rx, ry, qx, qy), rp(rx, ry, px, py);
  SpanPass(page, pq, rq, 2);
  SpanPass(page, rq, rp, 2);
  SpanPass(page, rp, pq, 1);
}

}  // namespace intro
