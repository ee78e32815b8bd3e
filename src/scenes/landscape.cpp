// landscape.cpp -- the ring tumbling over a scrolling landscape of bars drawn
// from a random height field in Page2 (100 bytes a row, 16-bit offsets, cyclic).
// Rises into view, sinks away in the second half of order 12, ends at order 13 or on ESC.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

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

}  // namespace

void PutHeightCell(std::span<std::uint8_t> field, int x, int y, int value) {
  assert(field.size() >= kPage2Bytes);
  field[FieldOffset(100 * y + x)] = static_cast<std::uint8_t>(value);
}

void DrawColumn(std::span<std::uint8_t> page, int x, std::int16_t top, int colour, int r) {
  assert(page.size() >= kPageBytes && x >= 0 && x + 2 < kWidth);
  if (top >= 200) return;
  const int last = (r < 2 || top + 10 >= 198) ? 199 : top + 9;
  const auto c = static_cast<std::uint8_t>(colour);
  // A bar that would start above the page starts at row 0.
  for (int row = std::max<int>(top, 0); row <= last; ++row) {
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
  if (top >= 200) return;
  const int last = (r < 2 || top + 10 >= 198) ? 199 : top + 9;
  const int first = std::max<int>(top, 0);
  if (first <= last) PaintBarRows(page, x, first, last, c);
}

}  // namespace

void DrawLandscapeBars(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                       std::int16_t scroll_row, int lift) {
  assert(page.size() >= kPageBytes && field.size() >= kPage2Bytes);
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
