// ring.cpp -- rotation of the shared point tables, the landscape scene's
// projection, and the ring object.
#include "gfx/ring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace intro {

namespace {

int LastPoint(const PointTables& p) {
  return std::min<int>(p.PointCount, static_cast<int>(p.PointX.size()) - 1);
}

}  // namespace

std::int32_t RoundToInt32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::round(std::clamp(v, kMin, kMax)));
}

void PrepareRotation(PointTables& p, double angle_x, double angle_y, double angle_z) {
  p.AngleX = angle_x;
  p.AngleY = angle_y;
  p.AngleZ = angle_z;
  p.SinX = std::sin(angle_x);
  p.SinY = std::sin(angle_y);
  p.SinZ = std::sin(angle_z);
  p.CosX = std::cos(angle_x);
  p.CosY = std::cos(angle_y);
  p.CosZ = std::cos(angle_z);
}

void RotatePoint(PointTables& p, int j) {
  if (j < 0 || j >= static_cast<int>(p.PointX.size())) return;
  double& x = p.PointX[j];
  double& y = p.PointY[j];
  double& z = p.PointZ[j];
  // Each step computes both coordinates from the values before it.
  const double y1 = y * p.CosX - z * p.SinX;
  const double z1 = y * p.SinX + z * p.CosX;
  const double x2 = x * p.CosY - z1 * p.SinY;
  const double z2 = x * p.SinY + z1 * p.CosY;
  const double x3 = x2 * p.CosZ - y1 * p.SinZ;
  const double y3 = x2 * p.SinZ + y1 * p.CosZ;
  x = x3;
  y = y3;
  z = z2;
}

void RotatePoints(PointTables& p) {
  for (int j = 1, last = LastPoint(p); j <= last; ++j) RotatePoint(p, j);
}

void ProjectPoints(PointTables& p, std::int16_t distance) {
  const std::int64_t d = distance;
  for (int j = 1, last = LastPoint(p); j <= last; ++j) {
    // The quotient is formed in 64 bits so that INT32_MIN div -1 is no overflow;
    // only its low 16 bits are kept, as with a 32-bit division.
    const std::int64_t qx = d == 0 ? 0 : RoundToInt32(p.PointX[j] * 650) / d;
    const std::int64_t qy = d == 0 ? 0 : RoundToInt32(p.PointY[j] * 650) / d;
    p.ScreenX[j] = Low16(qx + 160);
    p.ScreenY[j] = Low16(qy + 100);
  }
}

void BuildRing(PointTables& p) {
  for (int i = 1; i <= 16; ++i) {
    const double t = i * 0.414;  // not 2 pi / 16: the ring overlaps itself
    p.PointX[i] = 40 * std::sin(t);
    p.PointY[i] = 40 * std::cos(t);
    p.PointZ[i] = 0;
    p.PointX[i + 16] = 60 * std::sin(t);
    p.PointY[i + 16] = 60 * std::cos(t);
    p.PointZ[i + 16] = 0;
  }
  p.PointCount = 32;
}

}  // namespace intro
