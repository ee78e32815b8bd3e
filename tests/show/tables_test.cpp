/*
 * Checks the lookup tables and the two screen maps that BuildTables fills, by samples, extremes
 * and symmetries. The fixture builds everything afresh before each test. The tables are read from
 * entry 1, while the maps hold one byte per pixel, row after row, 320 to a row.
 */
#include "show/tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace intro {
namespace {

struct TablesFixture : ::testing::Test {
  void SetUp() override { BuildTables(tables, angle, depth); }
  int Angle(int col, int row) const { return angle[row * 320 + col]; }
  int Depth(int col, int row) const { return depth[row * 320 + col]; }
  Tables tables;
  // Both maps start filled with 0xEE so that a pixel the build skips can be recognised; this
  // relies on no correct depth having that value.
  std::vector<std::uint8_t> angle = std::vector<std::uint8_t>(64000, 0xEE);
  std::vector<std::uint8_t> depth = std::vector<std::uint8_t>(64000, 0xEE);
};

TEST_F(TablesFixture, WobbleSamplesAndExtremes) {
  const std::pair<int, int> samples[] = {{1, 0},    {10, 1},  {50, 4},   {100, -11}, {150, 13},
                                         {200, -7}, {300, 1}, {400, -10}, {500, 2},  {700, -4}};
  for (auto [i, v] : samples) EXPECT_EQ(tables.WobbleTable[i], v) << "entry " << i;
  // Strict comparisons keep the first of equal entries, so 89 and 152 are where each extreme is
  // first reached.
  int min_at = 1, max_at = 1;
  for (int i = 1; i <= 700; ++i) {
    if (tables.WobbleTable[i] < tables.WobbleTable[min_at]) min_at = i;
    if (tables.WobbleTable[i] > tables.WobbleTable[max_at]) max_at = i;
  }
  EXPECT_EQ(min_at, 89);
  EXPECT_EQ(tables.WobbleTable[min_at], -11);
  EXPECT_EQ(max_at, 152);
  EXPECT_EQ(tables.WobbleTable[max_at], 14);
}

TEST_F(TablesFixture, WaveTableASamplesAndCrestsStoredAsZero) {
  const std::pair<int, int> samples[] = {{1, 134}, {16, 218}, {34, 255}, {64, 128}, {128, 128}, {200, 80}};
  for (auto [i, v] : samples) EXPECT_EQ(tables.WaveTableA[i], v) << "entry " << i;
  // Crests round to 256 and are stored as 0; troughs are 0 anyway.
  const std::pair<int, int> zero_runs[] = {{31, 33},   {159, 161}, {287, 289}, {415, 418}, {543, 546},
                                           {671, 674}, {799, 800}, {95, 97},   {223, 225}, {351, 353},
                                           {479, 482}, {607, 610}, {735, 738}};
  // One element more than the 800 entries, so that table indices can be used directly. The loop
  // below checks both ways: zero inside the runs, and nonzero everywhere else.
  std::vector<bool> expected_zero(801, false);
  for (auto [a, b] : zero_runs)
    for (int i = a; i <= b; ++i) expected_zero[i] = true;
  for (int i = 1; i <= 800; ++i) EXPECT_EQ(tables.WaveTableA[i] == 0, expected_zero[i]) << "entry " << i;
}

TEST_F(TablesFixture, WaveTableBKeepsTheLowByte) {
  const std::pair<int, int> samples[] = {{1, 12},   {10, 124}, {20, 240},  {40, 165},
                                         {63, 244}, {100, 43}, {126, 252}, {160, 134}};
  for (auto [i, v] : samples) EXPECT_EQ(tables.WaveTableB[i], v) << "entry " << i;
}

TEST_F(TablesFixture, MapSamples) {
  struct Sample { int col, row, angle, depth; };
  // Angles count 256 to a turn: 0 is right, 64 down, 128 left and 192 up. Depth is 4000 over the
  // distance, rounded, low byte only. Horizontal distance starts at 1 on both sides of the middle,
  // so column 170 is 11 away: 4000 / 11 rounds to 364, stored as 108. At the centre 4000 itself is
  // stored as 160.
  const Sample samples[] = {
      {160, 100, 0, 160}, {159, 100, 128, 160}, {319, 100, 0, 25},  {0, 100, 128, 25},
      {160, 0, 192, 40},  {160, 199, 64, 40},   {319, 0, 233, 21},  {0, 0, 151, 21},
      {319, 199, 23, 21}, {0, 199, 105, 21},    {170, 100, 0, 108}, {150, 50, 184, 78},
      {200, 150, 36, 62},
  };
  for (const Sample& s : samples) {
    EXPECT_EQ(Angle(s.col, s.row), s.angle) << s.col << "," << s.row;
    EXPECT_EQ(Depth(s.col, s.row), s.depth) << s.col << "," << s.row;
  }
  // 4000/64 = 62.5 exactly: either neighbour is acceptable.
  EXPECT_TRUE(Depth(223, 100) == 62 || Depth(223, 100) == 63);
  EXPECT_EQ(Depth(96, 100), Depth(223, 100));
}

TEST_F(TablesFixture, MapsCoverEveryPixelWithTheirSymmetries) {
  for (int col = 0; col < 320; ++col) EXPECT_EQ(Angle(col, 100), col >= 160 ? 0 : 128) << col;
  bool row_symmetric = true;
  for (int row = 0; row < 200; ++row) {
    for (int col = 0; col < 320; ++col) {
      ASSERT_NE(Depth(col, row), 0xEE) << "unwritten " << col << "," << row;
      EXPECT_EQ(Depth(col, row), Depth(319 - col, row));
      // One differing pair is enough. At column 160, row 100 has distance 1 and stores 160, while
      // its mirror, row 99, is the square root of 2 away and gets another depth.
      if (Depth(col, row) != Depth(col, 199 - row)) row_symmetric = false;
    }
  }
  EXPECT_FALSE(row_symmetric) << "rows run from y = -100 to 99, not symmetric about row 100";
}

}  // namespace
}  // namespace intro
