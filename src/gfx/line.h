// line.h -- one-pixel lines with an integer error-term walk.
#pragma once

#include <cstdint>
#include <span>

namespace intro {

// Stores the low 8 bits of colour at every pixel from (x1, y1) to (x2, y2),
// both ends included. Offsets are 16-bit (x + 320*y, wraps at 65536); the
// caller keeps both points on the page. A wrapped offset at or past the end of
// a page shorter than 65536 bytes is not written.
void DrawLine(std::span<std::uint8_t> page, std::int16_t x1, std::int16_t y1, std::int16_t x2,
              std::int16_t y2, int colour);

}  // namespace intro
