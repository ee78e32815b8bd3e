// png_writer.h -- 8-bit palette-indexed PNG files through libpng: IHDR, a
// 256-entry PLTE, the image and IEND, nothing else (no time stamp), so the same
// pixels and palette always give the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/screen.h"

namespace intro {


struct PngSettings {
  int zlib_level = 1;  // 0 to 9
  bool rle = true;     // zlib's run-length strategy: fast, and good on flat areas
};

// Encodes width * height palette indices, rows top to bottom, with no row
// filter. Returns the file's bytes, or empty with a message in error when
// libpng fails.
std::vector<std::uint8_t> EncodeIndexedPng(std::span<const std::uint8_t> pixels, int width,
                                           int height, const RgbPalette& palette,
                                           const PngSettings& settings, std::string& error);

}  // namespace intro
