// scene_steps.h -- the pieces the scenes are made of: one frame of each frame
// loop (everything up to and including the present, without the end test) and
// the pure page passes, each callable alone by the tests and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gfx/ring.h"
#include "show/random.h"
#include "show/tables.h"

namespace intro {

struct State;

// ---- title.cpp ------------------------------------------------------------

// One title frame: the word step, wobble, lines, smear, lighting, stripes and
// blur, and the present of Page2. WordCount is 0 to 5 on entry (the scene
// ends once it passes 5), which keeps the wobble's table reads in 1 to 500.
void TitleFrame(State& s);

// Page2 := Page5 with the wobble in columns 40-280, rows 50-150:
// out[320b + a] = text[320(b + W[offset + a]) + a + W[offset + b]].
// The shifts are at most 14, so every read stays inside the text page.
void WobbleCopy(std::span<const std::uint8_t> text, std::span<std::uint8_t> out,
                const Tables& tables, std::int16_t offset);

// In place over offsets 0-63999, increasing: v = (new left + old right) div 2,
// less 1 when at least 1. The pixel's own old value takes no part; the left
// neighbour of offset 0 and the right one of 63999 read 0.
void SmearPage(std::span<std::uint8_t> page);

// Where a frame pixel is not 0 it becomes glow + 1 (mod 256); 0 stays 0.
void LightLetters(std::span<std::uint8_t> frame, std::span<const std::uint8_t> glow);

// ---- object.cpp -----------------------------------------------------------

// Outer ring points 1-15 and inner ring points 16-30 at angles 0.4 i; sets PointCount 30.
void BuildWarpedRing(PointTables& p);

// The warped ring's 27 triangles, in drawing order (P, Q, R).
constexpr std::array<std::array<int, 3>, 27> kWarpedRingTriangles = {{
    {1, 2, 17},   {18, 2, 17},  {2, 3, 18},   {18, 3, 19},  {3, 4, 19},   {19, 4, 20},
    {4, 5, 20},   {20, 5, 21},  {5, 6, 21},   {22, 6, 21},  {6, 7, 22},   {22, 7, 23},
    {7, 8, 23},   {24, 8, 23},  {8, 9, 24},   {25, 9, 24},  {9, 10, 25},  {26, 10, 25},
    {10, 11, 26}, {26, 11, 27}, {11, 12, 27}, {28, 12, 27}, {12, 13, 28}, {29, 13, 28},
    {13, 14, 29}, {30, 14, 29}, {14, 15, 30},
}};

// Perspective projection of point j: D = PointZ + 550 + 120*depth (the
// product 16-bit, wrapping; the sum real); ScreenX = round(800 PointX / D) + 160,
// ScreenY = round(800 PointY / D) + 100, low 16 bits kept.
void ProjectWarpedPoint(PointTables& p, int j, std::int16_t depth);

// One frame of the warped ring scene: the first music query and its cue, the
// depth and frame counters, rotation and projection, stripes, triangles, blur,
// the retrace wait and the present of Page1, which is then cleared.
void ObjectFrame(State& s);

// ---- landscape.cpp --------------------------------------------------------

// Stores the low byte of value at offset (100 y + x) mod 65536.
void PutHeightCell(std::span<std::uint8_t> field, int x, int y, int value);

// A bar 3 pixels wide (columns x to x + 2) from row top down, colour stored.
// Nothing when top >= 200; down to row 199 when the landscape row r is below 2
// or top + 10 >= 198, else 10 rows. A negative top starts the bar at row 0.
void DrawColumn(std::span<std::uint8_t> page, int x, std::int16_t top, int colour, int r);

// The landscape's bars: for landscape rows r = 60 down to 1 (far rows first,
// so nearer ones cover them) and cells c = 1 to 100, with h the field's byte
// at offset ((r + scroll_row) * 100 + c) mod 65536, the bar DrawColumn draws at
// column 3c + 5 with top = (330 - 2r - h + lift) as a 16-bit value and colour
// h - 2r + 20 + lift. The page must hold 0 in columns 8 to 308 (as ClearPage
// leaves it): drawn a column at a time, each row of a bar also stores 0 one
// pixel to its right, where the next column is still to come.
void DrawLandscapeBars(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                       std::int16_t scroll_row, int lift);

// How DrawLandscapeBars draws: Columns stores a bar's rows straight onto the
// page, a column at a time; Scratch (where the processor has SSSE3, else
// Columns) paints each cell's bars into a column of bytes and turns the
// columns into page rows, writing all of columns 8 to 307. DrawLandscapeBars
// takes Scratch; tests hold both to the same page.
enum class BarDrawing { Columns, Scratch };
void DrawLandscapeBarsBy(std::span<std::uint8_t> page, std::span<const std::uint8_t> field,
                         std::int16_t scroll_row, int lift, BarDrawing way);

// PutHeightCell(x, y, 100) for x = 1 to 100, y = 1 to 655.
void FillHeightField(std::span<std::uint8_t> field);

// Adds 3 (mod 256) to the 30 x 20 cells right of and below (rx, ry), with
// linear, 16-bit wrapping offsets.
void AddHeightRect(std::span<std::uint8_t> field, int rx, int ry);

// One smoothing pass of the 65536-byte field, in place over offsets 0-65533,
// increasing: b[o] = (2 b[o] + b[o + 1] + b[(o + 100) mod 65536]) div 4. For the
// last 98 offsets the lower neighbour wraps to 0-97, which hold new values.
void SmoothHeightField(std::span<std::uint8_t> field);

// The start of the landscape scene up to its first frame: ring, height field
// (fill, 1000 rectangles, five smoothing passes), counters, cleared Screen and Page1.
void StartLandscape(State& s);

// One frame: depth counter and music cue, scroll, 6000 bars, ring, stripes,
// blur, present of Page1, clear, FrameCount + 1.
void LandscapeFrame(State& s);

// ---- clouds.cpp -----------------------------------------------------------

// Adds 0x6060 to the little-endian word at offsets o and o + 1 (o <= 63998):
// a carry out of byte o goes into byte o + 1.
void AddCloudUnit(std::span<std::uint8_t> page, int o);

// Five sweeps of 320 strokes, 199 rows each, drifting right by LcgRandom(2).
void AccumulateStrokes(std::span<std::uint8_t> page, std::uint32_t& lcg);

// One 2x2 smoothing pass over offsets 0-63679: ((a + b + c + d + k) mod 256) div 4,
// k the carry of a + c, from the old values only. Offset 64000 reads 0.
void SmoothClouds(std::span<std::uint8_t> page);

// ---- squares.cpp ----------------------------------------------------------

// Adds 11 to the 19 x 19 texels from (u, v): 19 runs of 19 bytes, every
// offset 16-bit, wrapping at 65536. The texture holds 65536 bytes.
void AddSquare(std::span<std::uint8_t> texture, int u, int v);

// ---- tunnel.cpp -----------------------------------------------------------

// round(100 sin(frame_count / 30)) mod 256.
std::uint8_t TunnelAngleOffset(std::int16_t frame_count);

// Whether this CPU has the 32-byte vectors the tunnel pass uses where it can.
bool TunnelWideVectors();

// The texel offsets t of TunnelPass below (u the low byte, the folded v the
// high byte) of texel.size() pixels, a multiple of 32, with 16-byte vectors or,
// when wide (only where TunnelWideVectors()), 32-byte ones: the same offsets.
void TunnelTexelOffsets(std::span<const std::uint8_t> angle, std::span<const std::uint8_t> depth,
                        std::uint8_t angle_offset, std::uint8_t depth_offset,
                        std::span<std::uint16_t> texel, bool wide);

// For every offset i < 64000: frame[i] = shown[i] = background[i] + texture[t]
// (mod 256), t = 256 v + u with u = angle[i] + angle_offset, v = depth[i] +
// depth_offset (both mod 256), and t - 64000 when t >= 64000 (texture rows
// 250-255 fold onto rows 0-5). The background may be the frame itself.
void TunnelPass(std::span<const std::uint8_t> background, std::span<const std::uint8_t> angle,
                std::span<const std::uint8_t> depth, std::span<const std::uint8_t> texture,
                std::uint8_t angle_offset, std::uint8_t depth_offset, std::span<std::uint8_t> frame,
                std::span<std::uint8_t> shown);

// Block value of a plasma sum: s <= 128 becomes (s + 128) mod 256, then div 8.
constexpr std::uint8_t PlasmaShade(int s) {
  const int t = s <= 128 ? (s + 128) & 0xFF : s;
  return static_cast<std::uint8_t>(t / 8);
}

// Advances the phase (reset to 0 first when it is 128 or more, unsigned; then
// + 2) and draws the 160 x 100 blocks of 2 x 2 pixels into the page.
void DrawPlasma(std::span<std::uint8_t> page, const Tables& tables, std::int16_t& phase);

// One tunnel frame: the first music query picks the background (Page5 below
// order 15, the plasma from 15 on), the tunnel pass into Page1 and the
// Screen, the next offsets, the present and FrameCount + 1.
void TunnelFrame(State& s);

}  // namespace intro
