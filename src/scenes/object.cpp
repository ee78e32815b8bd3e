// object.cpp -- the warped double ring tumbling in perspective over a mirrored
// stripe field. Flies in during the first 10 frames, recedes in the second half
// of order 10, ends at order 11 or on ESC. The only scene that waits for the retrace.
#include <cassert>
#include <cmath>

#include "show/present.h"
#include "gfx/page.h"
#include "gfx/stripes.h"
#include "gfx/triangle.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {

void BuildWarpedRing(PointTables& p) {
  // Both rings stay open between their last and first point.
  for (int i = 1; i <= 15; ++i) {
    p.PointX[i] = 40 * std::sin(0.4 * i);
    p.PointY[i] = 40 * std::cos(0.4 * i);
    p.PointZ[i] = 50 * std::sin(10 * std::cos(i / 25.0));
  }
  for (int i = 1; i <= 15; ++i) {
    p.PointX[15 + i] = 20 * std::sin(0.4 * i);
    p.PointY[15 + i] = 20 * std::cos(0.4 * i);
    p.PointZ[15 + i] = 10 * std::cos(10 * std::sin(i / 25.0));
  }
  p.PointCount = 30;
}

void ProjectWarpedPoint(PointTables& p, int j, std::int16_t depth) {
  const auto pushed = static_cast<std::int16_t>(120 * depth);  // 16-bit product
  const double d = p.PointZ[j] + 550 + pushed;
  // D stays near 489 or more while the depth is sane; once the product has
  // wrapped, D can reach 0 and the quotient is clamped by the rounding.
  const std::int64_t x = std::int64_t{RoundToInt32(800 * p.PointX[j] / d)} + 160;
  const std::int64_t y = std::int64_t{RoundToInt32(800 * p.PointY[j] / d)} + 100;
  p.ScreenX[j] = Low16(x);
  p.ScreenY[j] = Low16(y);
}

void ObjectFrame(State& s) {
  const MusicInfo info = GetMusicInfo(s);
  if (info.position == 10 && info.row > 32) s.SceneDepth = static_cast<std::int16_t>(s.SceneDepth + 1);
  if (s.FrameCount < 20 && s.SceneDepth > 0) s.SceneDepth = static_cast<std::int16_t>(s.SceneDepth - 1);
  s.FrameCount = static_cast<std::int16_t>(s.FrameCount + 1);

  PointTables& p = s.points;
  for (int j = 1; j <= p.PointCount; ++j) {
    RotatePoint(p, j);
    ProjectWarpedPoint(p, j, s.SceneDepth);
  }

  // Every byte of Page1 is replaced by the backdrop; the object is added onto
  // it. The stripes start where the title's wobble ended.
  const std::int16_t stripes_start = s.WobbleOffset;
  DrawStripes(s.Page1.span(), 0, StripeRule::Raw, StripeMode::Store, stripes_start, s.RandomState);
  for (const auto& t : kWarpedRingTriangles) FillTriangle(s.Page1.span(), p, t[0], t[1], t[2]);
  BlurPage(s.Page1.span(), 0, 63999);

  WaitRetrace(s);
  PresentPage(s, s.Page1.span(), FrameSource::Object);
  ClearPage(s.Page1.span());
}

void StartObject(State& s) {
  ClearScreen(s);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page5.span());
  PrepareRotation(s.points, -0.09, 0.08, 0.09);
  s.FrameCount = 0;
  BuildWarpedRing(s.points);
  s.SceneDepth = 10;
}

bool ObjectStep(State& s) {
  ObjectFrame(s);
  // ESC is tested after the music query, before the position.
  const MusicInfo info = GetMusicInfo(s);
  return !(EscapePressed(s) || info.position == 11);
}

void EndObject(State& s) { ClearPage(s.Page1.span()); }

}  // namespace intro
