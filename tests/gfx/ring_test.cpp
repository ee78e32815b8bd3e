// The ring's points before and after one rotation and their projections, the
// rounding and division rules, and the guards against wrapped distances.
#include "gfx/ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace intro {
namespace {

// Half a unit in the fifth decimal, the precision to which the expected coordinates are written.
constexpr double kTolerance = 5e-6;

// The points come back unrotated: the three angles of 0.1 are stored as sines and cosines and take
// effect when RotatePoints runs. Point 1 is still (40 sin 0.414, 40 cos 0.414).
PointTables Ring() {
  PointTables p;
  PrepareRotation(p, 0.1, 0.1, 0.1);
  BuildRing(p);
  return p;
}

// Three different angles, one of them negative, show up a swapped axis or a lost sign. The
// comparison is exact because both sides take the sine or cosine of the same double.
TEST(PrepareRotationTest, StoresAnglesSinesAndCosines) {
  PointTables p;
  PrepareRotation(p, -0.09, 0.08, 0.09);
  EXPECT_EQ(p.AngleX, -0.09);
  EXPECT_EQ(p.AngleY, 0.08);
  EXPECT_EQ(p.AngleZ, 0.09);
  EXPECT_EQ(p.SinX, std::sin(-0.09));
  EXPECT_EQ(p.CosX, std::cos(-0.09));
  EXPECT_EQ(p.SinY, std::sin(0.08));
  EXPECT_EQ(p.CosY, std::cos(0.08));
  EXPECT_EQ(p.SinZ, std::sin(0.09));
  EXPECT_EQ(p.CosZ, std::cos(0.09));
}

TEST(BuildRingTest, InnerAndOuterPoints) {
  const PointTables p = Ring();
  EXPECT_EQ(p.PointCount, 32);
  EXPECT_NEAR(p.PointX[1], 16.09098, kTolerance);
  EXPECT_NEAR(p.PointY[1], 36.62076, kTolerance);
  EXPECT_EQ(p.PointZ[1], 0);
  EXPECT_NEAR(p.PointX[17], 24.13648, kTolerance);
  EXPECT_NEAR(p.PointY[17], 54.93114, kTolerance);
  for (int i = 1; i <= 16; ++i) {
    EXPECT_NEAR(std::hypot(p.PointX[i], p.PointY[i]), 40, 1e-12) << i;
    EXPECT_NEAR(std::hypot(p.PointX[i + 16], p.PointY[i + 16]), 60, 1e-12) << i;
    // X holds the sine and Y the cosine, so atan2 gets X first. std::remainder folds the angle
    // into the range atan2 returns: for i = 8, 3.312 becomes 3.312 - 6.283 = -2.971.
    EXPECT_NEAR(std::atan2(p.PointX[i], p.PointY[i]),
                std::remainder(i * 0.414, 2 * std::acos(-1.0)), 1e-12)
        << i;
  }
}

// Point 1 traced: the X step gives y = 36.43781 and z = 3.65597, the Y step x = 15.64560 and z =
// 5.24413, the Z step x = 11.92973 and y = 37.81773. Each step must use the results of the one
// before.
TEST(RotatePointsTest, OneTurnOfPointOne) {
  PointTables p = Ring();
  RotatePoints(p);
  EXPECT_NEAR(p.PointX[1], 11.92973, kTolerance);
  EXPECT_NEAR(p.PointY[1], 37.81773, kTolerance);
  EXPECT_NEAR(p.PointZ[1], 5.24413, kTolerance);
  // A rotation keeps every point's distance from the origin.
  for (int j = 1; j <= 32; ++j)
    EXPECT_NEAR(std::sqrt(p.PointX[j] * p.PointX[j] + p.PointY[j] * p.PointY[j] +
                          p.PointZ[j] * p.PointZ[j]),
                j <= 16 ? 40 : 60, 1e-9)
        << j;
}

TEST(RotatePointTest, StepsInTheOrderXThenYThenZ) {
  // A quarter turn about each axis: (1, 0, 0) goes to (0, 0, 1) only in the
  // order X, Y, Z (X leaves it, Y turns it to (0, 0, 1), Z leaves that).
  PointTables p;
  PrepareRotation(p, std::acos(-1.0) / 2, std::acos(-1.0) / 2, std::acos(-1.0) / 2);
  // The other two coordinates are left at the zero of new tables. RotatePoint gets its index
  // directly, so this test sets no PointCount.
  p.PointX[7] = 1;
  RotatePoint(p, 7);
  EXPECT_NEAR(p.PointX[7], 0, 1e-12);
  EXPECT_NEAR(p.PointY[7], 0, 1e-12);
  EXPECT_NEAR(p.PointZ[7], 1, 1e-12);
  // (0, 1, 0): X turns it to (0, 0, 1), Y to (-1, 0, 0), Z to (0, -1, 0).
  p.PointX[8] = 0;
  p.PointY[8] = 1;
  RotatePoint(p, 8);
  EXPECT_NEAR(p.PointX[8], 0, 1e-12);
  EXPECT_NEAR(p.PointY[8], -1, 1e-12);
  EXPECT_NEAR(p.PointZ[8], 0, 1e-12);
}

struct Projection {
  int point, x, y;
};

struct ProjectCase {
  const char* name;
  int rotations;
  std::int16_t distance;
  std::vector<Projection> points;
};

TEST(ProjectPointsTest, RingBeforeAndAfterOneTurn) {
  // Screen x is round(650 * X) div distance + 160, and y likewise with + 100. Unrotated point 1 at
  // 500: 16.09098 * 650 rounds to 10459, div 500 is 20, so column 180. At -500 the quotient is -20
  // and the column 140.
  const ProjectCase cases[] = {
      {"unrotated, d = 500", 0, 500, {{1, 180, 147}, {2, 198, 135}}},
      {"one turn, d = 500", 1, 500, {{1, 175, 149}, {2, 194, 138}, {17, 183, 173}, {31, 146, 176}}},
      {"one turn, d = 1400", 1, 1400,
       {{1, 165, 117}, {2, 172, 113}, {17, 168, 126}, {31, 155, 127}}},
      {"unrotated, wrapped negative distance", 0, -500, {{1, 140, 53}}},
  };
  for (const ProjectCase& c : cases) {
    SCOPED_TRACE(c.name);
    PointTables p = Ring();
    for (int n = 0; n < c.rotations; ++n) RotatePoints(p);
    ProjectPoints(p, c.distance);
    for (const Projection& q : c.points) {
      EXPECT_EQ(p.ScreenX[q.point], q.x) << "point " << q.point;
      EXPECT_EQ(p.ScreenY[q.point], q.y) << "point " << q.point;
    }
  }
}

// The limits have to be applied before the conversion, since casting an out-of-range double to an
// integer is undefined in C++. 2147483647.6 would round to one above the maximum and must give the
// maximum.
TEST(RoundToInt32Test, HalvesAwayFromZeroAndClamped) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    double v;
    std::int32_t r;
  } cases[] = {
      {2.5, 3},     {-2.5, -3},   {2.49, 2},     {-325.0, -325}, {0.5, 1},
      {-0.5, -1},   {1e300, kMax}, {-1e300, kMin}, {kInf, kMax},   {-kInf, kMin},
      {std::nan(""), 0}, {2147483647.6, kMax}, {-2147483648.6, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.v), c.r) << c.v;
}

TEST(ProjectPointsTest, TruncatingDivisionAndLow16Bits) {
  PointTables p;
  p.PointCount = 4;
  p.PointX[1] = -0.5;  // round(-325) div 500 = 0: column 160
  p.PointY[1] = 0.5;
  p.PointX[2] = -1;    // -650 div 500 = -1
  p.PointY[2] = 1e6;   // 650000000 div 500 = 1300000; + 100, low 16 bits
  p.PointX[3] = std::numeric_limits<double>::quiet_NaN();
  p.PointY[3] = -std::numeric_limits<double>::infinity();
  p.PointZ[4] = 1e9;   // depth takes no part
  ProjectPoints(p, 500);
  EXPECT_EQ(p.ScreenX[1], 160);
  EXPECT_EQ(p.ScreenY[1], 100);
  EXPECT_EQ(p.ScreenX[2], 159);
  // 1300100 - 19 * 65536 = 54916, which reads as -10620 in a signed 16-bit field.
  EXPECT_EQ(p.ScreenY[2], static_cast<std::int16_t>(static_cast<std::uint16_t>(1300100)));
  EXPECT_EQ(p.ScreenX[3], 160);
  // Negative infinity clamps to -2147483648, and dividing by 500 truncates to -4294967. The NaN in
  // X rounds to 0, hence the centre column above.
  EXPECT_EQ(p.ScreenY[3], static_cast<std::int16_t>(static_cast<std::uint16_t>(-4294967 + 100)));
  EXPECT_EQ(p.ScreenX[4], 160);
  EXPECT_EQ(p.ScreenY[4], 100);
}

// The quotient of INT32_MIN and -1 is 2^31, so this division needs more than 32 bits; done in
// int32 it would be undefined. For the Y of point 1 the low 16 bits of -2147483547 are 101.
TEST(ProjectPointsTest, ExtremeDistances) {
  PointTables p;
  p.PointCount = 2;
  p.PointX[1] = -1e300;  // INT32_MIN div -1 does not fit in 32 bits: low bits kept
  p.PointY[1] = 1e300;   // INT32_MAX div -1
  p.PointX[2] = 3;
  p.PointY[2] = -3;
  ProjectPoints(p, -1);
  EXPECT_EQ(p.ScreenX[1], 160);  // 2^31 + 160, low 16 bits
  EXPECT_EQ(p.ScreenY[1], static_cast<std::int16_t>(static_cast<std::uint16_t>(-2147483647 + 100)));
  EXPECT_EQ(p.ScreenX[2], static_cast<std::int16_t>(-1950 + 160));
  EXPECT_EQ(p.ScreenY[2], 1950 + 100);

  // The pass at -1 left other values in three of these four entries, so returning early on a zero
  // distance, without writing the centre, would fail here.
  ProjectPoints(p, 0);  // guarded: every point to the centre
  EXPECT_EQ(p.ScreenX[1], 160);
  EXPECT_EQ(p.ScreenY[1], 100);
  EXPECT_EQ(p.ScreenX[2], 160);
  EXPECT_EQ(p.ScreenY[2], 100);
}

TEST(RotatePointsTest, NoPointsLeaveTheTablesUnchanged) {
  for (std::int16_t count : {std::int16_t{0}, std::int16_t{-5}}) {
    PointTables p = Ring();
    p.PointCount = count;
    // Marker values that a projection of point 1 would overwrite. They are set before the copy is
    // taken, so the comparison covers them.
    p.ScreenX[1] = 7;
    p.ScreenY[1] = 8;
    const PointTables before = p;
    RotatePoints(p);
    ProjectPoints(p, 500);
    EXPECT_EQ(p.PointX, before.PointX);
    EXPECT_EQ(p.PointY, before.PointY);
    EXPECT_EQ(p.PointZ, before.PointZ);
    EXPECT_EQ(p.ScreenX, before.ScreenX);
    EXPECT_EQ(p.ScreenY, before.ScreenY);
  }
}

TEST(RotatePointsTest, CountAboveTheTablesStopsAtPoint225) {
  PointTables p;
  PrepareRotation(p, 0.1, 0.2, 0.3);
  // The count is far above the highest point index, 225, so both loops have to limit it
  // themselves. With each point at (1, 0, 0) the rotation gives x = cos 0.2 * cos 0.3, about
  // 0.936, which tells a rotated entry from an untouched one.
  p.PointCount = 32767;
  p.PointX.fill(1);
  RotatePoints(p);
  ProjectPoints(p, 1);
  EXPECT_EQ(p.PointX[0], 1);  // entry 0 is not a point
  EXPECT_NE(p.PointX[225], 1);
}

// A tooth joins inner points k + 1 and k + 2 to the outer point at the first one's angle, so k = 0
// gives 1, 2, 17. Fifteen steps of 0.414 make 6.21, just short of a full turn of 6.283, so the
// last tooth closes on point 1 and points 16 and 32 belong to no triangle.
TEST(RingTrianglesTest, FifteenTeethClosingOnPointOne) {
  ASSERT_EQ(kRingTriangles.size(), 15u);
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(kRingTriangles[k], (std::array<int, 3>{k + 1, k + 2, k + 17})) << k;
  EXPECT_EQ(kRingTriangles[14], (std::array<int, 3>{15, 1, 31}));
}

}  // namespace
}  // namespace intro
