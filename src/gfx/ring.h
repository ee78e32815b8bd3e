// ring.h -- the shared point tables of the 3D scenes, their rotation and the
// landscape scene's projection, and the ring object.
#pragma once

#include <array>
#include <cstdint>

namespace intro {

// Points 1 to 225; entry 0 unused.
struct PointTables {
  std::array<double, 226> PointX{}, PointY{}, PointZ{};
  std::array<std::int16_t, 226> ScreenX{}, ScreenY{};  // page column, page row
  std::int16_t PointCount = 0;
  double AngleX = 0, AngleY = 0, AngleZ = 0;
  double SinX = 0, SinY = 0, SinZ = 0, CosX = 0, CosY = 0, CosZ = 0;
};

// round(v), halves away from zero, with v clamped into the int32 range first;
// NaN gives 0. Never undefined for any double.
std::int32_t RoundToInt32(double v);
// The low 16 bits of v, as a signed 16-bit screen coordinate.
inline std::int16_t Low16(std::int64_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

void PrepareRotation(PointTables& p, double angle_x, double angle_y, double angle_z);
// Turns point j in place about X, then Y, then Z.
void RotatePoint(PointTables& p, int j);
// Turns points 1 to PointCount.
void RotatePoints(PointTables& p);
// ScreenX = round(PointX*650) div d + 160, ScreenY = round(PointY*650) div d + 100,
// 32-bit truncating division, low 16 bits stored; PointZ takes no part.
// The product is rounded by RoundToInt32. A distance of 0 (reached only once the
// scene's 16-bit distance has wrapped) projects every point to the centre
// (160, 100) instead of dividing by zero.
void ProjectPoints(PointTables& p, std::int16_t distance);
// Points 1-16 inner (radius 40), 17-32 outer (radius 60), angle step 0.414.
void BuildRing(PointTables& p);

// The ring's fifteen teeth, in drawing order (P, Q, R).
constexpr std::array<std::array<int, 3>, 15> kRingTriangles = {{
    {1, 2, 17},   {2, 3, 18},   {3, 4, 19},   {4, 5, 20},   {5, 6, 21},
    {6, 7, 22},   {7, 8, 23},   {8, 9, 24},   {9, 10, 25},  {10, 11, 26},
    {11, 12, 27}, {12, 13, 28}, {13, 14, 29}, {14, 15, 30}, {15, 1, 31},
}};

}  // namespace intro
