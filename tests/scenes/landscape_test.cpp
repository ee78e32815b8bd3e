#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"
#include "scene_test_support.h"

namespace intro {
namespace {

using scenetest::At;
using scenetest::Chosen;
using scenetest::EndAt;
using scenetest::PerFrame;
using scenetest::SceneRig;


struct ColumnCase {
  std::int16_t top;
  int r;
  int first, last;  // rows painted; first > last: none
};

TEST(DrawColumn, RowsPainted) {
  const ColumnCase cases[] = {
      {188, 5, 188, 199},  // top + 10 >= 198: down to the bottom, 12 rows
      {187, 5, 187, 196},  // 10 rows
      {197, 5, 197, 199},
      {100, 1, 100, 199},  // the nearest landscape row reaches the bottom
      {199, 1, 199, 199},
      {200, 5, 1, 0},      // nothing at 200 or below
      {200, 1, 1, 0},
      {-5, 5, 0, 4},       // above the page: starts at row 0
      {-5, 1, 0, 199},
      {-20, 5, 1, 0},
      {-32768, 1, 0, 199},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << ", r " << c.r);
    std::vector<std::uint8_t> page(kPageBytes, 9);
    DrawColumn(page, 8, c.top, 300, c.r);
    for (int row = 0; row < 200; ++row) {
      const bool painted = row >= c.first && row <= c.last;
      for (int x = 8; x <= 10; ++x) ASSERT_EQ(page[320 * row + x], painted ? 44 : 9) << row;
      ASSERT_EQ(page[320 * row + 7], 9);
      ASSERT_EQ(page[320 * row + 11], 9);
    }
  }
}

// The bars as the far-rows-first loop of DrawColumn paints them.
std::vector<std::uint8_t> PaintedBars(const std::vector<std::uint8_t>& field, std::int16_t scroll_row,
                                      int lift) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  for (int r = 60; r >= 1; --r)
    for (int c = 1; c <= 100; ++c) {
      const int h = field[static_cast<std::uint16_t>((r + scroll_row) * 100 + c)];
      DrawColumn(page, 3 * c + 5, static_cast<std::int16_t>(330 - 2 * r - h + lift), h - 2 * r + 20 + lift, r);
    }
  return page;
}

// Smooth fields and rough ones (bars far apart, nearer ones hidden), tops
// near the page's bottom and above its top, the 16-bit top wrapping, and
// field rows wrapping past offset 65535.
TEST(DrawLandscapeBars, SameAsTheFarRowsFirstColumns) {
  std::vector<std::uint8_t> smooth(kPage2Bytes), rough(kPage2Bytes);
  for (std::size_t o = 0; o < kPage2Bytes; ++o) {
    smooth[o] = static_cast<std::uint8_t>(128 + (o % 100) / 4 + (o / 100) % 7);
    rough[o] = static_cast<std::uint8_t>((o * 2654435761u) >> 13);
  }
  struct Case {
    const std::vector<std::uint8_t>* field;
    std::int16_t scroll_row;
    int lift;
  };
  const Case cases[] = {
      {&smooth, 0, 0},    {&smooth, 300, 200},  {&smooth, 640, -150}, {&smooth, -5, 60},
      {&rough, 0, 0},     {&rough, 123, 100},   {&rough, 655, -100},  {&rough, 32767, -250},
      {&rough, 7, 32600}, {&rough, 9, -32500},  {&rough, 11, 120},    {&smooth, 2, -330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.scroll_row << ", lift " << c.lift);
    const std::vector<std::uint8_t> expected = PaintedBars(*c.field, c.scroll_row, c.lift);
    std::vector<std::uint8_t> page(kPageBytes, 0);
    DrawLandscapeBars(page, *c.field, c.scroll_row, c.lift);
    EXPECT_EQ(page, expected);
    for (const BarDrawing way : {BarDrawing::Columns, BarDrawing::Scratch}) {
      std::fill(page.begin(), page.end(), std::uint8_t{0});
      DrawLandscapeBarsBy(page, *c.field, c.scroll_row, c.lift, way);
      EXPECT_EQ(page, expected) << (way == BarDrawing::Columns ? "columns" : "scratch");
    }
  }
}

TEST(HeightField, FillWrapsIntoTheFirstRow) {
  std::vector<std::uint8_t> field(kPage2Bytes, 0);
  PutHeightCell(field, 35, 655, 356);
  EXPECT_EQ(field[65535], 100);  // low byte
  std::fill(field.begin(), field.end(), 0);
  FillHeightField(field);
  for (int o = 0; o <= 64; ++o) EXPECT_EQ(field[o], 100) << o;
  for (int o = 65; o <= 100; ++o) EXPECT_EQ(field[o], 0) << o;
  EXPECT_TRUE(std::all_of(field.begin() + 101, field.end(), [](std::uint8_t v) { return v == 100; }));
}

// rx = 129, ry = 634: cells 130-159 of rows 635-654; in row 654 cells 136 to
// 159 lie past offset 65535 and wrap to offsets 0 to 23.
TEST(HeightField, RectangleWrapsPastTheLastOffset) {
  std::vector<std::uint8_t> field(kPage2Bytes, 254);
  AddHeightRect(field, 129, 634);
  EXPECT_EQ(std::count(field.begin(), field.end(), 1), 600);  // 254 + 3 wraps
  EXPECT_EQ(field[635 * 100 + 130], 1);
  EXPECT_EQ(field[635 * 100 + 129], 254);
  EXPECT_EQ(field[65535], 1);  // cell 135 of row 654
  for (int o = 0; o <= 23; ++o) EXPECT_EQ(field[o], 1) << o;
  EXPECT_EQ(field[24], 254);
}

// In place, increasing: the right and lower neighbours are old values, except
// that the lower neighbour of the last 98 offsets wraps to new ones.
TEST(HeightField, SmoothingInPlace) {
  std::vector<std::uint8_t> field(kPage2Bytes, 0);
  field[0] = 200;
  field[6] = 100;
  field[65534] = 8;
  field[65535] = 40;
  SmoothHeightField(field);
  EXPECT_EQ(field[0], 100);
  EXPECT_EQ(field[5], 25);      // (0 + old 100 + 0) div 4
  EXPECT_EQ(field[6], 50);      // its left neighbour takes no part
  EXPECT_EQ(field[65436], 25);  // lower neighbour is offset 0's new 100, not 200
  EXPECT_EQ(field[65533], 2);   // (0 + 8 + 0) div 4
  EXPECT_EQ(field[65534], 8);   // not rewritten
  EXPECT_EQ(field[65535], 40);
}

TEST(LandscapeStart, FirstFrameScrollsFromTheLastRectangle) {
  SceneRig rig(Chosen(scenetest::Always(0)));
  State& s = rig.s();
  RandomState r = s.RandomState;
  int ry = 0;
  for (int k = 0; k < 1000; ++k) NextRandom(r, 130), ry = NextRandom(r, 635);
  StartLandscape(s);
  EXPECT_EQ(s.ScrollRow, ry);
  EXPECT_EQ(s.RandomState.s0, r.s0);
  EXPECT_EQ(s.RandomState.s1, r.s1);
  EXPECT_EQ(s.points.PointCount, 32);
  EXPECT_EQ(s.SceneDepth, 10);
  EXPECT_EQ(rig.platform.labels(), std::vector<FrameSource>{FrameSource::Clear});
  LandscapeFrame(s);
  EXPECT_EQ(s.ScrollRow, ry + 1);
  EXPECT_EQ(s.FrameCount, 1);
}

struct LandscapeRun {
  SceneRig rig;
  LandscapeRun(std::function<MusicInfo(int)> start, std::function<MusicInfo(int)> end)
      : rig(Chosen(PerFrame(std::move(start), std::move(end)))) {
    PlayLoop(rig.s(), ShowScene::Landscape);
  }
  std::size_t frames() const { return rig.Frames(FrameSource::Landscape); }
  std::int16_t depth() { return rig.s().SceneDepth; }
};

TEST(LandscapeCues, EscapeEndsAfterTheFrameDrawn) {
  SceneRig rig(Chosen(scenetest::Always(0)));
  rig.HoldEscapeFrom(0);
  PlayLoop(rig.s(), ShowScene::Landscape);
  EXPECT_EQ(rig.platform.labels(), (std::vector<FrameSource>{FrameSource::Clear, FrameSource::Landscape}));
  EXPECT_EQ(rig.s().SceneDepth, 9);
}

TEST(LandscapeCues, EndsOnlyWhenThePositionIsExactly13) {
  const auto none = [](int) { return At(0, 0); };
  EXPECT_EQ(LandscapeRun(none, EndAt(0, 13)).frames(), 1u);
  EXPECT_EQ(LandscapeRun(none, [](int f) { return At(f < 4 ? 14 : 13, 0); }).frames(), 5u);
}

// The fall comes first, then the cue: in the first frame both apply.
TEST(LandscapeCues, SecondHalfOfOrder12SinksTheLandscape) {
  struct Case {
    int position, row;
    std::int16_t depth;
  };
  const Case cases[] = {{12, 32, 9}, {12, 33, 10}, {12, 63, 10}, {10, 40, 9}, {13, 40, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << ":" << c.row);
    EXPECT_EQ(LandscapeRun([&](int) { return At(c.position, c.row); }, EndAt(0, 13)).depth(), c.depth);
  }
  // Rest from the tenth frame; after frame 19 only the cue counts.
  EXPECT_EQ(LandscapeRun([](int f) { return f >= 30 ? At(12, 40) : At(12, 0); }, EndAt(42, 13)).depth(), 13);
  EXPECT_EQ(LandscapeRun([](int) { return At(12, 33); }, EndAt(24, 13)).depth(), 15);
}

// An unpaced run can sink far: the 16-bit distance wraps and ring corners
// leave the page, bars fall below it or (once the depth itself wraps) start
// above it. None of this may touch memory outside a page.
TEST(LandscapeFrame, SafeAtAnyDepth) {
  for (std::int16_t depth : {13, 322, 323, 650, 655, 1000, 1638, 1639, 32767, -1, -3, -32768}) {
    SCOPED_TRACE(depth);
    SceneRig rig(Chosen(scenetest::Always(0)));
    State& s = rig.s();
    StartLandscape(s);
    s.FrameCount = 100;
    s.SceneDepth = depth;
    LandscapeFrame(s);
    EXPECT_EQ(s.SceneDepth, depth);
    EXPECT_EQ(rig.Frames(FrameSource::Landscape), 1u);
  }
}

}  // namespace
}  // namespace intro
