// blocktext.h -- large block letters: each glyph pixel becomes a 2x2 block
// added (not stored) into the page, so a character fills a 16x16 cell.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace intro {

// A length-prefixed string of up to 255 characters (code page 437).
// chars[1..length] hold the text; chars[0] is unused. The renderer ignores the
// length and stops at a "$".
struct PascalString {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 256> chars{};
};
void SetText(PascalString& s, std::string_view text);

// x: left column of the next cell; y: base row of the current line.
struct TextCursor {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Adds value*257 to the little-endian words at offsets o and o + 320, where
// o = (320*y + x) mod 65536: a carry out of the left pixel goes into the right one.
void AddBlock(std::span<std::uint8_t> page, std::int16_t x, std::int16_t y, std::uint8_t value);

// Draws text from chars[1] on, up to its "$" or 100 characters, advancing the cursor.
void DrawBlockText(std::span<std::uint8_t> page, const PascalString& text, TextCursor& cursor);

}  // namespace intro
