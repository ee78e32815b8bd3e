// crt_look.h -- how the picture looks: the sharp pixels of the scalers, or a
// VGA monitor's beam lines. Plain functions over explicit buffers; no SDL, no
// FFmpeg: the window (CPU and GPU paths), the video writer and the page (its
// wasm build) draw the CRT look with these same functions, so a picture of a
// given size has the same pixels everywhere.
//
// The model. The 320 x 200 mode is double-scanned: the monitor draws each of
// the 200 rows as two beam lines, 400 lines down the picture, their centres
// evenly spaced over its height. Each beam line is a horizontal stripe of
// light whose vertical profile is a Gaussian, normalized so that its light
// over the height of one line is the colour's own (the picture's mean light
// stays the sharp look's); the Gaussian is wider the brighter the channel
// (sigma 0.24 of a line for black to 0.45 for full intensity), as a spot
// blooms with the beam's current, so dark lines stand apart and bright ones
// merge. Across a line, neighbouring pixels blend over half a pixel at each
// edge (a smoothstep). All of it is added up in linear light (the sRGB
// curve) and brought back to the display's sRGB gamma.
//
// The work, with 256 colours: one table (built once) of every channel value
// by every position within a row's pair of lines, in linear light; per frame
// whose palette changed, the palette's colours at the positions the layout
// uses, the three channels packed in one 64-bit word; per output row the sum
// of the two source rows near it, per output column a blend of two
// neighbours, then a gamma table. Where neighbours have equal sums the blend
// is their own colour, so a row with runs of them is drawn run by run.
// The tables hold integers made from + - * / only (no library exp or pow), so
// every build computes the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/screen.h"
#include "platform/cpu_scaler.h"

namespace intro {

enum class Look : std::uint8_t {
  Sharp,  // the scaler's pixels (cpu_scaler.h): the default
  Crt,    // the monitor's beam lines
  Auto,   // Crt where the picture has room for them, Sharp below
};

// "sharp", "crt", "auto"; and back (nullopt for anything else).
const char* LookName(Look look);
std::optional<Look> ParseLook(std::string_view name);
// The look after this one: sharp, crt, auto, sharp, ...
Look NextLook(Look look);

// The output pixels a beam line takes at least for Auto to draw it: three
// (a picture 1200 px high).
constexpr int kAutoCrtPixelsPerLine = 3;
constexpr int kBeamLines = 2 * kHeight;  // 400

// Whether a picture picture_height pixels high is drawn with beam lines.
bool UsesCrt(Look look, int picture_height);

// Where each output row and column of a picture takes its light from.
struct CrtLayout {
  int out_width = 0, out_height = 0;  // the whole buffer
  // The picture's visible part in the buffer, [x, x + width) x [y, y + height),
  // and the whole picture's size (larger where --scale integer crops it).
  int x = 0, y = 0, width = 0, height = 0;
  int picture_width = 0, picture_height = 0;
  // One entry per visible row: the two source rows whose beam lines reach it
  // and where it lies within each row's pair of lines (an index into the
  // layout's positions); count 0 to 2 of them.
  struct Row {
    std::array<std::uint16_t, 2> source{};
    std::array<std::uint8_t, 2> slot{};
    std::uint8_t count = 0;
  };
  std::vector<Row> rows;
  // One entry per visible column: source column `first` blended with
  // first + 1 (kept in range) by weight/64 of it.
  struct Column {
    std::uint16_t first = 0;
    std::uint8_t weight = 0;
  };
  std::vector<Column> columns;
  // The positions within a pair of lines that the rows use, in 32nds of a
  // line from one line above the pair (0 .. kCrtPositions - 1).
  std::vector<std::uint8_t> positions;
};

constexpr int kCrtPositions = 128;  // four lines, in 32nds

// The layout for the picture rectangle that `mode` places in an out_width x
// out_height buffer (PlacePicture). Empty for an empty buffer.
CrtLayout MakeCrtLayout(int out_width, int out_height, ScaleMode mode);

// The CRT picture of a layout the same way for a rectangle of its own: the
// picture is width x height, all of it visible in a buffer of that size.
CrtLayout MakeCrtPicture(int width, int height);

// What CrtFrame works in; kept between frames so that nothing is allocated
// per frame, and so that a frame with the palette and positions of the one
// before reuses its colours.
struct CrtScratch {
  std::vector<std::uint64_t> colours;  // positions x 256 packed linear colours
  std::array<std::uint32_t, 256> colours_palette{};  // what colours were made from
  std::vector<std::uint8_t> colours_positions;
  bool colours_made = false;
  std::vector<std::uint64_t> sums;     // one row of 320 sums
  std::vector<std::uint32_t> encoded;  // the same row's 320 sums, gamma-encoded
  std::vector<std::uint16_t> run_starts;  // where the runs of equal colours in a row's source rows begin
  // Where the visible columns of each source column begin: plain at 2 x,
  // blended with the next one at 2 x + 1 (empty where the layout's columns
  // do not run in that order).
  std::vector<std::uint32_t> starts;
};

// Draws the Screen with the CRT look into `pixels` (out_height rows of
// out_width pixels, `pitch_pixels` apart), as ScaleFrame does: palette
// entries 0x??RRGGBB, written pixels 0x00RRGGBB, borders black, nothing
// outside a row's first out_width touched. False, writing nothing, when
// `pixels` is too small or the layout does not hold together.
bool CrtFrame(const CrtLayout& layout, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint32_t, 256> palette, std::span<std::uint32_t> pixels,
              int pitch_pixels, CrtScratch& scratch);

// The model's parts, for the tests: an 8-bit sRGB value's linear light (0..1),
// and the profile of one row's pair of lines for a channel value at a
// position (32nds of a line from one line above the pair), in linear light
// where 1 is full intensity.
double CrtLinear(int value);
double CrtPairProfile(int value, int position);

}  // namespace intro
