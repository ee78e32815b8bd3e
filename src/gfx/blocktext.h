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
// Copies up to 255 characters into chars[1..] and sets length; the bytes after
// them keep what they held, as with a Pascal string assignment.
void SetText(PascalString& s, std::string_view text);

// x: left column of the next cell; y: base row of the current line.
struct TextCursor {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Adds value*257 to the little-endian words at offsets o and o + 320, where
// o = (320*y + x) mod 65536: a carry out of the left pixel goes into the right one,
// a carry out of the right pixel is lost. Every byte offset wraps at 65536 (the
// right byte of o = 65535 is offset 0); a byte at or past page.size() (64000 for
// Page5) reads as 0 and is not written, so nothing outside the page is touched.
void AddBlock(std::span<std::uint8_t> page, std::int16_t x, std::int16_t y, std::uint8_t value);

// Draws text from chars[1] on, up to its "$" or 100 characters, advancing the
// cursor. Each glyph bit adds 5 to a 2x2 block, 16 times over (80 in all),
// at (x + 2*column, y + 2*row) for glyph rows 1 to 8: rows y and y + 1 stay
// untouched. A space draws nothing and moves two cells. After each character
// x += 16, and an x above 304 then becomes 0 with y += 20. The "$" itself
// draws nothing and does not move the cursor. No clipping (see AddBlock).
void DrawBlockText(std::span<std::uint8_t> page, const PascalString& text, TextCursor& cursor);

}  // namespace intro
