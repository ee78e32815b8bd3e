// landscape.cpp -- the ring tumbling over a scrolling landscape of bars drawn
// from a random height field in Page2 (100 bytes a row, 16-bit offsets, cyclic).
// Rises into view, sinks away in the second half of order 12, ends at order 13 or on ESC.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/cpu_features.h"
#if defined(INTRO_CPU_DISPATCH)
#include <tmmintrin.h>
#endif

#include "show/present.h"
#include "gfx/page.h"
#include "gfx/stripes.h"
#include "gfx/triangle.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

// Wraps a field offset computed in int to 16 bits.
std::uint16_t FieldOffset(int o) { return static_cast<std::uint16_t>(o); }

// The page rows first to last that the bar with this top covers for
// landscape row r: ten rows from its top, or down to the page's last row for
// the nearest landscape row and near the bottom; a bar that would start
// above the page starts at row 0. None (first > last) for a bar that starts
// below the page.
struct BarRows {
  int first, last;
};
BarRows BarRowsOf(std::int16_t top, int r) {
  if (top >= 200) return {200, 199};
  return {std::max<int>(top, 0), (r < 2 || top + 10 >= 198) ? 199 : top + 9};
}

}  // namespace

void PutHeightCell(std::span<std::uint8_t> field, int x, int y, int value) {
  assert(field.size() >= kPage2Bytes);
  field[FieldOffset(100 * y + x)] = static_cast<std::uint8_t>(value);
}

void DrawColumn(std::span<std::uint8_t> page, int x, std::int16_t top, int colour, int r) {
  assert(page.size() >= kPageBytes && x >= 0 && x + 2 < kWidth);
  const BarRows rows = BarRowsOf(top, r);
  const auto c = static_cast<std::uint8_t>(colour);
  for (int row = rows.first; row <= rows.last; ++row) {
    std::uint8_t* p = page.data() + 320 * row + x;
    p[0] = c;
    p[1] = c;
    p[2] = c;
  }
}

namespace {

// The four bytes c, c, c, 0 in memory order, as one 32-bit value.
std::uint32_t RowBytes(std::uint8_t c) {
  return std::endian::native == std::endian::little ? 0x010101u * c : 0x01010100u * c;
}

// Rows first to last of the bar at column x, colour c, and 0 at column x + 3
// of those rows: one 32-bit store a row instead of three byte stores.
void PaintBarRows(std::uint8_t* page, int x, int first, int last, std::uint8_t c) {
  std::uint8_t* p = page + 320 * first + x;
  const std::uint32_t row_bytes = RowBytes(c);
  for (int row = first; row <= last; ++row, p += 320) std::memcpy(p, &row_bytes, 4);
}

// DrawColumn's bar for landscape row r at column x, as PaintBarRows rows.
void PaintBar(std::uint8_t* page, int x, std::int16_t top, std::uint8_t c, int r) {
  const BarRows rows = BarRowsOf(top, r);
  if (rows.first <= rows.last) PaintBarRows(page, x, rows.first, rows.last, c);
}

// The bars straight onto the page, a column at a time.
void PaintBarColumns(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                     std::int16_t scroll_row, int lift) {
  std::uint8_t* const out = page.data();
  const std::uint8_t* const heights = field.data();
  // A column's bars touch no other column's pixels, so the columns are drawn
  // one after another, each far rows first. Each row of a bar also stores 0
  // at column x + 3: that is the first column of the next cell, not drawn
  // yet, which covers it where it has a bar (or column 308, right of all
  // bars), and it held 0 before.
  for (int c = 1; c <= 100; ++c) {
    const int x = 3 * c + 5;
    // From row to row: the field offset falls by 100 and base = 330 - 2r + lift
    // rises by 2; top = base - h and the colour h - 2r + 20 + lift = h + base - 310.
    int offset = (60 + scroll_row) * 100 + c;
    int base = 330 - 2 * 60 + lift;
    for (int r = 60; r >= 2; --r, offset -= 100, base += 2) {
      const int h = heights[FieldOffset(offset)];
      const auto top = static_cast<std::int16_t>(base - h);
      const auto colour = static_cast<std::uint8_t>(h + base - 310);
      if (static_cast<std::uint16_t>(top) <= 187) {
        // The usual bar: rows top to top + 9, stored at fixed distances.
        std::uint8_t* p = out + 320 * top + x;
        const std::uint32_t row_bytes = RowBytes(colour);
        for (int row = 0; row < 10; ++row) std::memcpy(p + 320 * row, &row_bytes, 4);
      } else {
        PaintBar(out, x, top, colour, r);
      }
    }
    const int h = heights[FieldOffset(offset)];  // r = 1, down to the bottom
    PaintBar(out, x, static_cast<std::int16_t>(base - h), static_cast<std::uint8_t>(h + base - 310), 1);
  }
}

#if defined(INTRO_CPU_DISPATCH)
#define INTRO_BARS_SSSE3 1

// A cell's bars in its own column of bytes, rows 0 to 199 (208 for whole
// vectors), far rows first: a bar is one or two runs of bytes there instead
// of a store per page row.
constexpr int kScratchRows = 208;

// Every cell's bars into its column, columns[c - 1] for cell c, far rows
// first. The tops and colours come first, a landscape row at a time over the
// field's row as a straight run of bytes (loops the compiler turns into
// vector code; 112 entries make whole vectors): top = base - h and the colour
// h - 2r + 20 + lift = h + base - 310, with base = 330 - 2r + lift, in 16 bits.
void PaintScratch(std::uint8_t (*columns)[kScratchRows], std::span<const std::uint8_t> field,
                  std::int16_t scroll_row, int lift) {
  constexpr int kCells = 112;
  alignas(16) std::int16_t tops[61][kCells];
  alignas(16) std::uint8_t colours[61][kCells];
  for (int r = 1; r <= 60; ++r) {
    alignas(16) std::uint8_t h[kCells] = {};
    const std::uint16_t from = FieldOffset((r + scroll_row) * 100 + 1);
    const int before_wrap = std::min(100, static_cast<int>(kPage2Bytes) - from);  // the row may wrap past 65535
    std::memcpy(h, field.data() + from, static_cast<std::size_t>(before_wrap));
    std::memcpy(h + before_wrap, field.data(), static_cast<std::size_t>(100 - before_wrap));
    const auto base = static_cast<std::uint16_t>(330 - 2 * r + lift);
    for (int i = 0; i < kCells; ++i) {
      tops[r][i] = static_cast<std::int16_t>(base - h[i]);
      colours[r][i] = static_cast<std::uint8_t>(h[i] + base - 310);
    }
  }
  for (int i = 0; i < 100; ++i) {
    std::uint8_t* const column = columns[i];
    for (int r = 60; r >= 1; --r) {
      const std::int16_t top = tops[r][i];
      const std::uint8_t colour = colours[r][i];
      if (r >= 2 && static_cast<std::uint16_t>(top) <= 187) {
        // Rows top to top + 9: two overlapping runs of eight.
        const std::uint64_t run = 0x0101010101010101u * colour;
        std::memcpy(column + top, &run, 8);
        std::memcpy(column + top + 2, &run, 8);
      } else if (const BarRows rows = BarRowsOf(top, r); rows.first <= rows.last) {
        std::memset(column + rows.first, colour, static_cast<std::size_t>(rows.last - rows.first + 1));
      }
    }
  }
}

// The cells' columns onto the page's columns 8 to 307, each byte three times:
// blocks of sixteen cells by sixteen rows are turned over in registers
// (four rounds of interleaving, taking the cells in bit-reversed order so that
// they come out in order) and spread to 48 bytes a row.
__attribute__((target("ssse3"))) void TransposeScratch(const std::uint8_t (*columns)[kScratchRows],
                                                      std::uint8_t* out) {
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  constexpr int kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int block = 0; block < 7; ++block) {
    for (int y0 = 0; y0 < 200; y0 += 16) {
      __m128i v[16], w[16];
      for (int i = 0; i < 16; ++i)
        v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(columns[16 * block + kReversed[i]] + y0));
      for (int i = 0; i < 8; ++i) {
        w[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
        w[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
      }
      for (int i = 0; i < 8; ++i) {
        v[2 * i] = _mm_unpacklo_epi16(w[i], w[i + 8]);
        v[2 * i + 1] = _mm_unpackhi_epi16(w[i], w[i + 8]);
      }
      for (int i = 0; i < 8; ++i) {
        w[2 * i] = _mm_unpacklo_epi32(v[i], v[i + 8]);
        w[2 * i + 1] = _mm_unpackhi_epi32(v[i], v[i + 8]);
      }
      for (int i = 0; i < 8; ++i) {
        v[2 * i] = _mm_unpacklo_epi64(w[i], w[i + 8]);
        v[2 * i + 1] = _mm_unpackhi_epi64(w[i], w[i + 8]);
      }
      // v[y]: the sixteen cells on row y0 + y.
      for (int y = 0; y < 16 && y0 + y < 200; ++y) {
        std::uint8_t* p = out + 320 * (y0 + y) + 8 + 48 * block;
        const __m128i first = _mm_shuffle_epi8(v[y], spread0);
        if (block < 6) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(v[y], spread1));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_shuffle_epi8(v[y], spread2));
        } else {
          // Cells 97 to 100 only: columns 296 to 307.
          _mm_storel_epi64(reinterpret_cast<__m128i*>(p), first);
          const int last_four = _mm_cvtsi128_si32(_mm_srli_si128(first, 8));
          std::memcpy(p + 8, &last_four, 4);
        }
      }
    }
  }
}
#endif

}  // namespace

void DrawLandscapeBarsBy(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                         std::int16_t scroll_row, int lift, BarDrawing way) {
  assert(page.size() >= kPageBytes && field.size() >= kPage2Bytes);
#if defined(INTRO_BARS_SSSE3)
  if (way == BarDrawing::Scratch && CpuHasSsse3()) {
    // Cells 1 to 100 in columns 0 to 99; 100 to 111 stay 0 for whole blocks.
    alignas(16) std::uint8_t columns[112][kScratchRows] = {};
    PaintScratch(columns, field, scroll_row, lift);
    TransposeScratch(columns, page.data());
    return;
  }
#endif
  (void)way;
  PaintBarColumns(page, field, scroll_row, lift);
}

void DrawLandscapeBars(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                       std::int16_t scroll_row, int lift) {
  DrawLandscapeBarsBy(page, field, scroll_row, lift, BarDrawing::Scratch);
}

void FillHeightField(std::span<std::uint8_t> field) {
  // Rows 1 to 655; row 655 runs past offset 65535 into offsets 0 to 64.
  // Offsets 65 to 100 are left as they are.
  for (int x = 1; x <= 100; ++x)
    for (int y = 1; y <= 655; ++y) PutHeightCell(field, x, y, 100);
}

void AddHeightRect(std::span<std::uint8_t> field, int rx, int ry) {
  assert(field.size() >= kPage2Bytes);
  // Past the row's end the rectangle runs on into the next row; past offset
  // 65535 it wraps to the top of the field.
  for (int i = 1; i <= 30; ++i)
    for (int j = 1; j <= 20; ++j) {
      std::uint8_t& b = field[FieldOffset((ry + j) * 100 + rx + i)];
      b = static_cast<std::uint8_t>(b + 3);
    }
}

void SmoothHeightField(std::span<std::uint8_t> field) {
  assert(field.size() >= kPage2Bytes);
  std::uint8_t* b = field.data();
  // Up to 65435 both neighbours lie ahead and still hold this pass's old values.
  for (int o = 0; o <= 65435; ++o) b[o] = static_cast<std::uint8_t>((2 * b[o] + b[o + 1] + b[o + 100]) >> 2);
  // From 65436 on the lower neighbour wraps to offsets 0-97, already rewritten
  // by this pass. Offsets 65534 and 65535 are not rewritten.
  for (int o = 65436; o <= 65533; ++o)
    b[o] = static_cast<std::uint8_t>((2 * b[o] + b[o + 1] + b[FieldOffset(o + 100)]) >> 2);
}

void StartLandscape(State& s) {
  PrepareRotation(s.points, 0.1, 0.1, 0.1);
  BuildRing(s.points);

  const std::span<std::uint8_t> field = s.Page2.span();
  FillHeightField(field);

  for (int k = 1; k <= 1000; ++k) {
    const int rx = NextRandom(s.RandomState, 130);
    const int ry = NextRandom(s.RandomState, 635);
    s.ScrollRow = static_cast<std::int16_t>(ry);  // not reset: the first frame starts past the last ry
    AddHeightRect(field, rx, ry);
  }
  for (int pass = 0; pass < 5; ++pass) SmoothHeightField(field);

  s.FrameCount = 0;
  s.SceneDepth = 10;
  ClearScreen(s);
  ClearPage(s.Page1.span());
}

void LandscapeFrame(State& s) {
  if (s.FrameCount < 20 && s.SceneDepth > 0) s.SceneDepth = static_cast<std::int16_t>(s.SceneDepth - 1);
  const MusicInfo info = GetMusicInfo(s);
  if (info.row > 32 && info.position == 12) s.SceneDepth = static_cast<std::int16_t>(s.SceneDepth + 1);
  s.ScrollRow = static_cast<std::int16_t>(s.ScrollRow + 1);

  // Far rows first, so nearer (lower, brighter) rows cover them. All 16-bit.
  const std::span<std::uint8_t> page = s.Page1.span();
  DrawLandscapeBars(page, s.Page2.span(), s.ScrollRow, 20 * s.SceneDepth);

  // Once the 16-bit distance has wrapped, corners can leave the page; such
  // triangles are skipped by FillTriangle.
  PointTables& p = s.points;
  RotatePoints(p);
  ProjectPoints(p, static_cast<std::int16_t>(500 + 100 * s.SceneDepth));
  for (const auto& t : kRingTriangles) FillTriangle(page, p, t[0], t[1], t[2]);

  // The stripes start where the title's wobble ended.
  const std::int16_t stripes_start = s.WobbleOffset;
  DrawStripes(page, 10, StripeRule::Raw, StripeMode::Add, stripes_start, s.RandomState);
  BlurPage(page, 0, 63999);

  PresentPage(s, page, FrameSource::Landscape);
  ClearPage(page);
  s.FrameCount = static_cast<std::int16_t>(s.FrameCount + 1);
}

bool LandscapeStep(State& s) {
  LandscapeFrame(s);
  // ESC is tested after the music query, before the position.
  const MusicInfo info = GetMusicInfo(s);
  return !(EscapePressed(s) || info.position == 13);
}

}  // namespace intro
