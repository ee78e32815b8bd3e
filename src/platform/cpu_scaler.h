// cpu_scaler.h -- the 320 x 200 palette-indexed Screen scaled into a 32-bit
// XRGB pixel buffer on the CPU, for windows where rendering would be in
// software. Plain functions over explicit buffers; no SDL.
//
// Two rules, both centred with black borders:
//   Sharp:   the largest 4:3 rectangle that fits (the CRT's shape, pixels 5:6
//            wide to high). The picture is enlarged by the largest whole factor
//            s that fits that rectangle (nearest neighbour, 320s x 200s), then
//            resampled linearly to the rectangle ("sharp bilinear"). Both steps
//            are folded into one map per column and per row.
//   Integer: each pixel n x n for the largest whole n that fits (at least 1;
//            a window smaller than 320 x 200 shows the centre, cropped). 4:3
//            is not kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/screen.h"

namespace intro {

enum class ScaleMode : std::uint8_t { Sharp, Integer };

// One output column's (or row's) sample: source index `first` blended with
// `second` by `weight`/256 of `second` (0 to 255). Both indices are in range;
// a weight of 0 always comes with second == first.
struct ScaleTap {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint16_t weight = 0;
};

// Where the picture goes in an out_width x out_height output, before any
// clipping: Sharp's 4:3 rectangle (inside the output) and its whole factor s;
// Integer's 320n x 200n rectangle, centred, x or y negative when it is larger
// than the output. All zero when the output is empty.
struct PicturePlace {
  int x = 0, y = 0, width = 0, height = 0, factor = 0;
};
PicturePlace PlacePicture(int out_width, int out_height, ScaleMode mode);

struct ScaleLayout {
  int out_width = 0, out_height = 0;  // the whole buffer, in pixels
  // The picture's visible part inside the buffer: [x, x + width) x [y, y + height).
  // Empty (0 x 0) when the buffer is.
  int x = 0, y = 0, width = 0, height = 0;
  int factor = 0;                 // the whole factor s (Sharp) or n (Integer); 0 when empty
  std::vector<ScaleTap> columns;  // width entries, source columns 0..319
  std::vector<ScaleTap> rows;     // height entries, source rows 0..199
  // The columns again as runs of equal taps, left to right (counts sum to
  // width): a source pixel repeated by the whole factor is one run.
  struct Run {
    ScaleTap tap;
    int count = 0;
  };
  std::vector<Run> column_runs;
};

// Whether pixels holds a buffer of out_width x out_height (both above 0)
// whose rows are pitch_pixels apart.
inline bool HoldsBuffer(std::span<const std::uint32_t> pixels, int pitch_pixels, int out_width,
                        int out_height) {
  if (pitch_pixels < out_width) return false;
  const std::size_t needed = static_cast<std::size_t>(out_height - 1) * static_cast<std::size_t>(pitch_pixels) +
                             static_cast<std::size_t>(out_width);
  return pixels.size() >= needed;
}

// Row y of a buffer whose rows are `pitch` pixels apart, holding a layout's
// picture at [x, x + width) x [y, y + height) of out_width columns: clears
// what of the row lies outside the picture and returns the row's first
// picture pixel, or null where the whole row lies outside it.
template <typename Layout>
std::uint32_t* PictureRow(const Layout& layout, std::span<std::uint32_t> pixels, std::size_t pitch, int y) {
  std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * pitch;
  const auto ow = static_cast<std::size_t>(layout.out_width);
  if (y < layout.y || y >= layout.y + layout.height) {
    std::fill_n(row, ow, 0u);
    return nullptr;
  }
  const auto x0 = static_cast<std::size_t>(layout.x);
  const auto width = static_cast<std::size_t>(layout.width);
  std::fill_n(row, x0, 0u);
  std::fill_n(row + x0 + width, ow - x0 - width, 0u);
  return row + x0;
}


// The layout for a buffer of out_width x out_height pixels (a size of zero or
// less in either axis gives an empty picture and no borders to draw).
ScaleLayout MakeScaleLayout(int out_width, int out_height, ScaleMode mode);

// Draws the Screen (row-major 320 x 200 palette indices) into `pixels`, a
// buffer of layout.out_height rows of layout.out_width pixels, rows
// `pitch_pixels` apart (pitch_pixels >= out_width). Palette entries are
// 0x??RRGGBB; the top byte is ignored and every written pixel has it 0. Every
// pixel of every row's first out_width is written (borders 0, black); the
// padding past out_width and anything outside `pixels` is never touched.
// Returns false, writing nothing, if `pixels` is too small for the layout.
bool ScaleFrame(const ScaleLayout& layout,
                std::span<const std::uint8_t, kScreenBytes> screen,
                std::span<const std::uint32_t, 256> palette, std::span<std::uint32_t> pixels,
                int pitch_pixels);

}  // namespace intro
