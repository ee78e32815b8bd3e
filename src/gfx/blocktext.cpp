// blocktext.cpp -- the block text renderer: 8x8 glyphs drawn as 2x2 blocks,
// added into the page with 16-bit word additions.
#include "gfx/blocktext.h"

#include <algorithm>

#include "gfx/font.h"

namespace intro {

namespace {

constexpr std::uint8_t kEndMark = '$';
constexpr std::uint8_t kSpace = ' ';
constexpr int kMaxCharacters = 100;
constexpr int kPasses = 16;
constexpr std::uint8_t kBlockValue = 5;
constexpr int kCell = 16;         // a cell is 16 x 16 pixels
constexpr int kLastCellX = 304;   // the last cell of a line ends at column 319
constexpr int kLineHeight = 20;

// Adds `add` plus `carry_in` to the byte at 16-bit offset o and returns the
// carry out. A byte past the page's end reads as 0 and is not written.
unsigned AddByte(std::span<std::uint8_t> page, std::uint16_t o, unsigned add, unsigned carry_in) {
  const unsigned old = o < page.size() ? page[o] : 0;
  const unsigned sum = old + add + carry_in;
  if (o < page.size()) page[o] = static_cast<std::uint8_t>(sum);
  return sum >> 8;
}

// One little-endian word addition of value*257: low byte at o, high at o + 1.
void AddWord(std::span<std::uint8_t> page, std::uint16_t o, std::uint8_t value) {
  const unsigned carry = AddByte(page, o, value, 0);
  AddByte(page, static_cast<std::uint16_t>(o + 1), value, carry);  // its carry is lost
}

}  // namespace

void SetText(PascalString& s, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  std::copy_n(text.begin(), n, s.chars.begin() + 1);
  s.length = static_cast<std::uint8_t>(n);
}

void AddBlock(std::span<std::uint8_t> page, std::int16_t x, std::int16_t y, std::uint8_t value) {
  const auto o = static_cast<std::uint16_t>(320 * y + x);
  AddWord(page, o, value);
  AddWord(page, static_cast<std::uint16_t>(o + 320), value);
}

void DrawBlockText(std::span<std::uint8_t> page, const PascalString& text, TextCursor& cursor) {
  for (int i = 1; i <= kMaxCharacters; ++i) {
    const std::uint8_t c = text.chars[i];
    if (c == kEndMark) return;
    if (c == kSpace) {
      cursor.x = static_cast<std::int16_t>(cursor.x + kCell);  // plus the advance: two cells
    } else {
      const auto glyph = Glyph(c);
      // Sixteen passes of value 5 rather than one of 80: where blocks of a
      // misplaced text overlap by one byte, the carries depend on the order.
      for (int pass = 0; pass < kPasses; ++pass) {
        for (int k = 1; k <= 8; ++k) {
          const std::uint8_t bits = glyph[k - 1];
          const auto y = static_cast<std::int16_t>(cursor.y + 2 * k);
          for (int bit = 0; bit < 8; ++bit) {
            if (bits & (0x80 >> bit))
              AddBlock(page, static_cast<std::int16_t>(cursor.x + 2 * bit), y, kBlockValue);
          }
        }
      }
    }
    cursor.x = static_cast<std::int16_t>(cursor.x + kCell);
    if (cursor.x > kLastCellX) {
      cursor.x = 0;
      cursor.y = static_cast<std::int16_t>(cursor.y + kLineHeight);
    }
  }
}

}  // namespace intro
