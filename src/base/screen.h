// screen.h -- what the show, the graphics and every platform agree on about a
// picture: its size, its palette in the DAC's 6-bit form and in 8 bits, and the
// labels of the frames that the show presents. Includes nothing of the project.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace intro {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kScreenBytes = 64000;  // palette indices, pixel (x, y) at x + 320*y

// 256 entries of (red, green, blue), each component Bits wide. The two widths
// are two types, so that a DAC palette is never taken for an image file's.
template <int Bits>
struct PaletteOf {
  using Entry = std::array<std::uint8_t, 3>;
  std::array<Entry, 256> entries{};

  Entry& operator[](std::size_t index) { return entries[index]; }
  const Entry& operator[](std::size_t index) const { return entries[index]; }
  static constexpr std::size_t size() { return 256; }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
  bool operator==(const PaletteOf&) const = default;
};
// As the DAC holds it: 6-bit components (0 to 63).
using DacPalette = PaletteOf<6>;
// As image files and screens hold it: 8-bit components (0 to 255).
using RgbPalette = PaletteOf<8>;

// One entry as the DAC takes it: each component keeps its low 6 bits.
inline void SetPaletteEntry(DacPalette& palette, std::uint8_t index, std::uint8_t red,
                            std::uint8_t green, std::uint8_t blue) {
  palette[index] = {static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
                    static_cast<std::uint8_t>(blue & 63)};
}

// A 6-bit DAC component as an 8-bit one: (c * 255 + 31) / 63 of its low 6
// bits, so 0 -> 0, 63 -> 255, and the middle rounds to nearest.
constexpr std::uint8_t ExpandDacComponent(std::uint8_t c) {
  return static_cast<std::uint8_t>(((c & 63) * 255 + 31) / 63);
}

// The palette in 8-bit components (ExpandDacComponent of each).
inline RgbPalette ExpandDacPalette(const DacPalette& palette) {
  RgbPalette out{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) out[i][c] = ExpandDacComponent(palette[i][c]);
  return out;
}

// FNV-1a, 64 bits, of a frame's 64000 palette indices in row order followed
// by the 768 bytes of its palette as 8-bit R, G, B (as a PNG's PLTE holds
// them): what identifies a frame without decoding its image.
std::uint64_t FrameChecksum(std::span<const std::uint8_t, kScreenBytes> screen,
                            const RgbPalette& palette);

// A frame for FrameChecksums: its palette indices and its 8-bit palette.
struct ChecksumInput {
  std::span<const std::uint8_t, kScreenBytes> screen;
  const RgbPalette* palette;
};
// out[i] = FrameChecksum of frames[i] (out has as many entries), worked out
// four frames side by side: one frame's hash is a chain of multiplications
// each waiting for the last, four independent chains keep the multiplier
// busy, about four times the bytes a second.
void FrameChecksums(std::span<const ChecksumInput> frames, std::span<std::uint64_t> out);

// What produced a presented frame. Every completed write to the Screen in the
// graphics mode is one presented frame with one of these labels.
enum class FrameSource : std::uint8_t {
  Mode,               // SetVideoMode(0x13): the Screen reads all zero
  Clear,              // ClearPage of the Screen
  Title,              // CopyPage into the Screen, title sequence
  TransitionStripes,  // first pass of a screen transition
  TransitionBlur,     // second pass of a screen transition
  Object,             // warped ring scene
  Landscape,          // landscape and ring scene
  Tunnel,             // tunnel finale
};

// "mode", "clear", "title", "transition-stripes", ...
const char* FrameSourceName(FrameSource source);

}  // namespace intro
