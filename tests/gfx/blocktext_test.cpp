// Block text: 2x2 blocks of 80 on a cleared page, the carry into the right
// pixel, the "$" end mark, spaces, the line wrap, the 100-character limit and
// the 16-bit offsets.
#include "gfx/blocktext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/page.h"
#include "support/program.h"

namespace intro {
namespace {

int Count(std::span<const std::uint8_t> page, std::uint8_t value) {
  return static_cast<int>(std::count(page.begin(), page.end(), value));
}

int LitBits(std::uint8_t code) {
  int n = 0;
  for (std::uint8_t row : Glyph(code)) n += std::popcount(row);
  return n;
}

TEST(SetTextTest, FillsFromIndexOneAndSetsTheLength) {
  PascalString s;
  s.chars.fill('#');
  SetText(s, "and$");
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.chars[0], '#');
  EXPECT_EQ(std::string(s.chars.begin() + 1, s.chars.begin() + 5), "and$");
  EXPECT_EQ(s.chars[5], '#');  // the rest keeps what it held

  SetText(s, std::string(300, 'x'));
  EXPECT_EQ(s.length, 255);
  EXPECT_EQ(s.chars[255], 'x');
}

struct BlockCase {
  const char* name;
  std::uint8_t left, right;            // the two bytes of a block row before
  std::uint8_t left_after, right_after;
};

TEST(AddBlockTest, EachRowIsOneLittleEndianWordAddition) {
  const BlockCase cases[] = {
      {"no carry", 0, 0, 5, 5},
      {"carry out of the left pixel into the right one", 251, 0, 0, 6},
      {"carry into a full right pixel wraps it", 255, 250, 4, 0},
      {"carry out of the right pixel is lost", 0, 255, 5, 4},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> page(kPageBytes, 0);
    const int o = 320 * 7 + 11;
    page[o] = page[o + 320] = c.left;
    page[o + 1] = page[o + 321] = c.right;
    AddBlock(page, 11, 7, 5);
    EXPECT_EQ(page[o], c.left_after);
    EXPECT_EQ(page[o + 1], c.right_after);
    EXPECT_EQ(page[o + 320], c.left_after);
    EXPECT_EQ(page[o + 321], c.right_after);
    EXPECT_EQ(page[o + 2], 0);
    EXPECT_EQ(page[o + 322], 0);
  }
}

TEST(AddBlockTest, OffsetsWrapAt65536) {
  // (95, 204) is offset 65375, so its lower row starts at 65695 = 159; the
  // right byte of offset 65535 would be offset 0.
  std::vector<std::uint8_t> page(kPage2Bytes, 0);
  AddBlock(page, 95, 204, 5);
  EXPECT_EQ(page[65375], 5);
  EXPECT_EQ(page[65376], 5);
  EXPECT_EQ(page[159], 5);
  EXPECT_EQ(page[160], 5);

  std::fill(page.begin(), page.end(), 0);
  page[65535] = 255;
  AddBlock(page, 255, 204, 5);  // 65535: left byte at 65535, right byte at 0
  EXPECT_EQ(page[65535], 4);
  EXPECT_EQ(page[0], 6);
  EXPECT_EQ(page[319], 5);  // lower row: 65855 mod 65536
  EXPECT_EQ(page[320], 5);
}

TEST(AddBlockTest, NeverWritesPastAShortPage) {
  std::vector<std::uint8_t> guarded(kPageBytes + 1024, 0);
  std::span<std::uint8_t> page(guarded.data(), kPageBytes);
  AddBlock(page, 319, 199, 5);  // 63999: its right byte and lower row lie past the page
  EXPECT_EQ(guarded[63999], 5);
  EXPECT_EQ(Count(guarded, 0), static_cast<int>(guarded.size()) - 1);

  AddBlock(page, 0, -1, 5);  // upper row at 65216 (dropped), lower row at 0
  EXPECT_EQ(guarded[0], 5);
  EXPECT_EQ(guarded[1], 5);
  EXPECT_EQ(Count(guarded, 0), static_cast<int>(guarded.size()) - 3);
}

TEST(FontTest, GlyphsOfThePcBiosFont) {
  const std::array<std::uint8_t, 8> a = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  const std::array<std::uint8_t, 8> smiley = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
  const std::array<std::uint8_t, 8> zero = {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00};
  const std::array<std::uint8_t, 8> blank{};
  auto rows = [](std::uint8_t code) {
    std::array<std::uint8_t, 8> r;
    std::ranges::copy(Glyph(code), r.begin());
    return r;
  };
  EXPECT_EQ(rows('A'), a);
  EXPECT_EQ(rows(1), smiley);
  EXPECT_EQ(rows('0'), zero);
  EXPECT_EQ(rows(0), blank);
  EXPECT_EQ(rows(' '), blank);
  for (int c = 128; c < 256; ++c) EXPECT_EQ(rows(static_cast<std::uint8_t>(c)), blank) << c;
}

// The committed table against the console font it was generated from, where
// that font is installed (package console-data): the first 128 glyphs of the
// PSF1 file follow its 4-byte header.
TEST(FontTest, MatchesTheConsoleFontWhenInstalled) {
  const char* path = "/usr/share/consolefonts/iso01a-8x8.psf.gz";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  const test::ProgramRun gzip = test::RunProgram({"gzip", "-dc", path});
  ASSERT_EQ(gzip.code, 0) << gzip.err;
  ASSERT_GE(gzip.out.size(), 4u + 128 * 8);
  const std::vector<std::uint8_t> psf(gzip.out.begin(), gzip.out.begin() + 4 + 128 * 8);
  ASSERT_EQ(psf[0], 0x36);
  ASSERT_EQ(psf[1], 0x04);
  ASSERT_EQ(psf[3], 8);
  EXPECT_TRUE(std::equal(psf.begin() + 4, psf.end(), kFont8x8.begin()));
}

// The cell of one character at (x, y) on a cleared page, from its glyph.
void ExpectCell(std::span<const std::uint8_t> page, std::uint8_t code, int x, int y) {
  const auto glyph = Glyph(code);
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      const bool lit = glyph[row / 2] & (0x80 >> (col / 2));
      EXPECT_EQ(page[320 * (y + 2 + row) + x + col], lit ? 80 : 0)
          << "char " << code << " at " << col << "," << row;
    }
}

TEST(DrawBlockTextTest, AndIntoAClearedPage) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  PascalString text;
  SetText(text, "and$");
  TextCursor cursor{128, 80};
  DrawBlockText(page, text, cursor);
  EXPECT_EQ(cursor.x, 176);
  EXPECT_EQ(cursor.y, 80);
  ExpectCell(page, 'a', 128, 80);
  ExpectCell(page, 'n', 144, 80);
  ExpectCell(page, 'd', 160, 80);
  // Rows 80 and 81 and from 98 on are untouched; every lit pixel holds 80.
  EXPECT_EQ(Count(page, 80), 4 * (LitBits('a') + LitBits('n') + LitBits('d')));
  EXPECT_EQ(Count(page, 0) + Count(page, 80), static_cast<int>(kPageBytes));
  for (int o = 0; o < 320 * 82; ++o) ASSERT_EQ(page[o], 0) << o;
  for (int o = 320 * 98; o < static_cast<int>(kPageBytes); ++o) ASSERT_EQ(page[o], 0) << o;
}

TEST(DrawBlockTextTest, TheLetterAAsBlocks) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  PascalString text;
  SetText(text, "A$");
  TextCursor cursor{0, 0};
  DrawBlockText(page, text, cursor);
  // Glyph row 1 of 'A' is 0x30: bits 0x20 and 0x10, columns 4 to 7 of rows 2 and 3.
  const char* expected_rows[] = {
      "................", "................", "....XXXX........", "....XXXX........",
      "..XXXXXXXX......", "..XXXXXXXX......", "XXXX....XXXX....", "XXXX....XXXX....",
      "XXXX....XXXX....", "XXXX....XXXX....", "XXXXXXXXXXXX....", "XXXXXXXXXXXX....",
      "XXXX....XXXX....", "XXXX....XXXX....", "XXXX....XXXX....", "XXXX....XXXX....",
      "................", "................",
  };
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(page[320 * y + x], expected_rows[y][x] == 'X' ? 80 : 0) << x << "," << y;
}

TEST(DrawBlockTextTest, CarryIntoTheRightPixelOfABlock) {
  // 'A' at (0, 0): glyph row 1 lights the blocks at columns 4 and 6 of rows 2, 3.
  std::vector<std::uint8_t> page(kPageBytes, 0);
  page[320 * 2 + 4] = 200;  // left pixel of a block
  page[320 * 2 + 7] = 200;  // right pixel of a block: its carry is lost
  PascalString text;
  SetText(text, "A$");
  TextCursor cursor{0, 0};
  DrawBlockText(page, text, cursor);
  EXPECT_EQ(page[320 * 2 + 4], 24);  // 200 + 80 - 256
  EXPECT_EQ(page[320 * 2 + 5], 81);  // 80 and the carry
  EXPECT_EQ(page[320 * 2 + 6], 80);
  EXPECT_EQ(page[320 * 2 + 7], 24);
  EXPECT_EQ(page[320 * 2 + 8], 0);   // not lit, and no carry reached it
  EXPECT_EQ(page[320 * 3 + 4], 80);  // the block's lower row had no carry
  EXPECT_EQ(page[320 * 3 + 5], 80);
}

struct CursorCase {
  const char* name;
  const char* text;
  TextCursor start;
  TextCursor end;
  int lit_pixels;  // pixels holding 80 afterwards
};

TEST(DrawBlockTextTest, CursorMovesAndLineWraps) {
  const int a = 4 * LitBits('A');
  const CursorCase cases[] = {
      {"$ first draws nothing", "$A", {40, 60}, {40, 60}, 0},
      {"empty text", "$", {0, 0}, {0, 0}, 0},
      {"one character", "A$", {0, 0}, {16, 0}, a},
      {"a space moves two cells and draws nothing", " $", {0, 0}, {32, 0}, 0},
      {"a character after a space", " A$", {0, 0}, {48, 0}, a},
      {"x of exactly 304 stays", "A$", {288, 40}, {304, 40}, a},
      {"the cell at 304 ends at column 319, then the line wraps", "AA$", {288, 40}, {0, 60}, 2 * a},
      // After 290 + 16 = 306 a wrap test would give 0 and then 16; it comes
      // only after the whole 32-pixel move.
      {"a space is tested once, after both cells", " $", {290, 0}, {0, 20}, 0},
      {"a space ending at 304 stays", " $", {272, 0}, {304, 0}, 0},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> page(kPageBytes, 0);
    PascalString text;
    SetText(text, c.text);
    TextCursor cursor = c.start;
    DrawBlockText(page, text, cursor);
    EXPECT_EQ(cursor.x, c.end.x);
    EXPECT_EQ(cursor.y, c.end.y);
    EXPECT_EQ(Count(page, 80), c.lit_pixels);
    EXPECT_EQ(Count(page, 0) + Count(page, 80), static_cast<int>(kPageBytes));
  }
}

TEST(DrawBlockTextTest, TheLengthByteDoesNotStopItButOneHundredCharactersDo) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  PascalString text;
  text.chars.fill('A');
  SetText(text, "A");  // length 1, but no "$" anywhere
  TextCursor cursor{0, 0};
  DrawBlockText(page, text, cursor);
  // 100 cells: five full lines of 20 at y = 0, 20, ..., 80; the 101st is not drawn.
  EXPECT_EQ(cursor.x, 0);
  EXPECT_EQ(cursor.y, 100);
  EXPECT_EQ(Count(page, 80), 100 * 4 * LitBits('A'));
  for (int o = 320 * 100; o < static_cast<int>(kPageBytes); ++o) ASSERT_EQ(page[o], 0) << o;
}

TEST(DrawBlockTextTest, TextBelowThePageStaysInsideIt) {
  // A line at y = 190 reaches rows 192 to 207; rows 200 to 204 lie past the
  // 64000 bytes, and from row 205 on the offsets wrap to the top of the page.
  std::vector<std::uint8_t> guarded(kPageBytes + 4096, 0);
  std::span<std::uint8_t> page(guarded.data(), kPageBytes);
  PascalString text;
  SetText(text, "A$");
  TextCursor cursor{0, 190};
  DrawBlockText(page, text, cursor);
  for (std::size_t o = kPageBytes; o < guarded.size(); ++o) ASSERT_EQ(guarded[o], 0) << o;
  // Glyph row 6 of 'A' (0xCC) lands on rows 202, 203; row 7 (0xCC) on rows
  // 204 and 205, and row 205 is offset 65600 + x = 64 + x.
  EXPECT_EQ(page[320 * 192 + 4], 80);
  EXPECT_EQ(page[64 + 0], 80);
  EXPECT_EQ(page[64 + 3], 80);
  EXPECT_EQ(page[64 + 4], 0);
  EXPECT_EQ(page[64 + 8], 80);
}

}  // namespace
}  // namespace intro
