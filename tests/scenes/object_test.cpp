#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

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


TEST(WarpedRing, PointsBeforeTheFirstTurn) {
  PointTables p;
  BuildWarpedRing(p);
  EXPECT_EQ(p.PointCount, 30);
  EXPECT_NEAR(p.PointZ[1], -26.9, 0.05);
  EXPECT_NEAR(p.PointZ[15], 46.1, 0.05);
  double inner_min = 1e9, inner_max = -1e9, farthest = 0;
  for (int j = 1; j <= 30; ++j) {
    if (j > 15) inner_min = std::min(inner_min, p.PointZ[j]), inner_max = std::max(inner_max, p.PointZ[j]);
    farthest = std::max(farthest, std::hypot(p.PointX[j], p.PointY[j], p.PointZ[j]));
  }
  EXPECT_NEAR(inner_min, -10.0, 0.05);
  EXPECT_NEAR(inner_max, 9.2, 0.05);
  EXPECT_NEAR(farthest, 61.0, 0.05);
  // Outer and inner point i share the angle 0.4 i.
  EXPECT_NEAR(std::atan2(p.PointX[7], p.PointY[7]), std::atan2(p.PointX[22], p.PointY[22]), 1e-12);
}

// As sets, triangle 2k - 1 = {outer k, outer k + 1, inner k + 1} and 2k - 2 =
// {outer k, inner k, inner k + 1}; the corner order of each (which shapes its
// shading) is the drawing table's. Point 16 belongs to none; nothing closes the gap.
TEST(WarpedRing, TriangleStrip) {
  std::set<int> used;
  for (int n = 1; n <= 27; ++n) {
    const auto& t = kWarpedRingTriangles[n - 1];
    const int k = n % 2 ? (n + 1) / 2 : (n + 2) / 2;
    const std::set<int> want = n % 2 ? std::set<int>{k, k + 1, 16 + k} : std::set<int>{k, 15 + k, 16 + k};
    EXPECT_EQ(std::set<int>(t.begin(), t.end()), want) << "triangle " << n;
    used.insert(t.begin(), t.end());
  }
  EXPECT_EQ(used.count(16), 0u);
  EXPECT_EQ(used.size(), 29u);
  // Corner orders that differ from one triangle to the next.
  EXPECT_EQ(kWarpedRingTriangles[3], (std::array<int, 3>{18, 3, 19}));
  EXPECT_EQ(kWarpedRingTriangles[9], (std::array<int, 3>{22, 6, 21}));
}

struct ProjectionCase {
  double x, y, z;
  std::int16_t depth;
  std::int16_t screen_x, screen_y;
};

TEST(WarpedRing, Projection) {
  const ProjectionCase cases[] = {
      {40, 0, 0, 0, 218, 100},           // 32000 / 550 = 58.2
      {1.71875, -1.71875, 0, 0, 163, 97},  // exactly +-2.5: halves away from zero
      {40, 0, 0, 9, 180, 100},           // D = 550 + 1080: 19.6
      {40, 0, 0, 300, 159, 100},         // 120 * 300 wraps to -29536: D = -28986
      {40, 0, -550, 0, 159, 100},        // D = 0: +inf clamps to INT32_MAX, low 16 bits of + 160
      {0, 0, -550, 0, 160, 100},         // 0 / 0: NaN rounds to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << ", depth " << c.depth);
    PointTables p;
    p.PointX[3] = c.x, p.PointY[3] = c.y, p.PointZ[3] = c.z;
    ProjectWarpedPoint(p, 3, c.depth);
    EXPECT_EQ(p.ScreenX[3], c.screen_x);
    EXPECT_EQ(p.ScreenY[3], c.screen_y);
  }
}

// Runs the scene; `start` answers each frame's first query, `end` its end test.
struct ObjectRun {
  SceneRig rig;
  explicit ObjectRun(std::function<MusicInfo(int)> start, std::function<MusicInfo(int)> end)
      : rig(Chosen(PerFrame(std::move(start), std::move(end)))) {
    PlayLoop(rig.s(), ShowScene::Ring);
  }
  std::size_t frames() const { return rig.Frames(FrameSource::Object); }
};

TEST(ObjectCues, EscapeEndsAfterOneCompleteFrame) {
  SceneRig rig(Chosen(scenetest::Always(0)));
  rig.HoldEscapeFrom(0);
  PlayLoop(rig.s(), ShowScene::Ring);
  EXPECT_EQ(rig.platform.labels(), (std::vector<FrameSource>{FrameSource::Clear, FrameSource::Object}));
  EXPECT_EQ(rig.platform.retraces(), 1);
  EXPECT_EQ(rig.s().SceneDepth, 9);  // the first frame is drawn with 9, not 10
  EXPECT_EQ(rig.s().FrameCount, 1);
}

TEST(ObjectCues, EndsOnlyWhenThePositionIsExactly11) {
  const auto never = [](int) { return At(0, 0); };
  EXPECT_EQ(ObjectRun(never, EndAt(0, 11)).frames(), 1u);
  EXPECT_EQ(ObjectRun(never, [](int f) { return At(f < 5 ? 12 : 11, 0); }).frames(), 6u);
  EXPECT_EQ(ObjectRun(never, [](int f) { return At(f < 3 ? 10 : 11, 63); }).frames(), 4u);
}

struct DepthCase {
  int position, row;
  std::int16_t depth;  // after one frame
};

// The cue is order 10, rows 33 to 63; in the first frame it meets the fall from 10.
TEST(ObjectCues, SecondHalfOfOrder10PushesTheObjectBack) {
  const DepthCase cases[] = {{10, 32, 9}, {10, 33, 10}, {10, 63, 10}, {9, 40, 9}, {11, 40, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << ":" << c.row);
    ObjectRun run([&](int) { return At(c.position, c.row); }, EndAt(0, 11));
    EXPECT_EQ(run.rig.s().SceneDepth, c.depth);
  }
}

TEST(ObjectCues, DepthAfterTheApproach) {
  // No cue: 9 in the first frame, 0 from the tenth on.
  ObjectRun rest([](int) { return At(0, 0); }, EndAt(14, 11));
  EXPECT_EQ(rest.rig.s().SceneDepth, 0);
  // Cue in frames 25 to 34: from the 21st frame on the depth never falls.
  ObjectRun late([](int f) { return f >= 25 ? At(10, 40) : At(10, 0); }, EndAt(34, 11));
  EXPECT_EQ(late.frames(), 35u);
  EXPECT_EQ(late.rig.s().SceneDepth, 10);
  EXPECT_EQ(late.rig.s().FrameCount, 35);
  EXPECT_EQ(late.rig.platform.retraces(), 35);
  // Cue from the start: rise and fall cancel for 20 frames, then it grows.
  ObjectRun early([](int) { return At(10, 33); }, EndAt(24, 11));
  EXPECT_EQ(early.rig.s().SceneDepth, 15);
}

TEST(ObjectCues, LeavesPagesCleared) {
  SceneRig rig(Chosen(PerFrame([](int) { return At(0, 0); }, EndAt(2, 11))));
  State& s = rig.s();
  std::fill(s.Page2.data(), s.Page2.data() + kPage2Bytes, 7);
  std::fill(s.Page5.data(), s.Page5.data() + kPageBytes, 7);
  PlayLoop(s, ShowScene::Ring);
  const auto zero = [](const PageBuffer& p) {
    return std::all_of(p.data(), p.data() + kPageBytes, [](std::uint8_t v) { return v == 0; });
  };
  EXPECT_TRUE(zero(s.Page1));
  EXPECT_TRUE(zero(s.Page2));
  EXPECT_TRUE(zero(s.Page5));
  EXPECT_EQ(s.Page2[64000], 7);  // ClearPage stops at 64000
}

}  // namespace
}  // namespace intro
