// line.cpp -- DrawLine: the error-term walk, stepping the 16-bit offset directly.
#include "gfx/line.h"

#include <cstdlib>

namespace intro {

void DrawLine(std::span<std::uint8_t> page, std::int16_t x1, std::int16_t y1, std::int16_t x2,
              std::int16_t y2, int colour) {
  const auto c = static_cast<std::uint8_t>(colour);
  // 16-bit offset of the start pixel; the steps wrap it modulo 65536.
  auto p = static_cast<std::uint16_t>(320 * y1 + x1);
  const auto dx = static_cast<std::uint16_t>(std::abs(x2 - x1));
  const auto dy = static_cast<std::uint16_t>(std::abs(y2 - y1));
  const auto xstep = static_cast<std::uint16_t>(x2 >= x1 ? 1 : -1);
  const auto ystep = static_cast<std::uint16_t>(y2 >= y1 ? 320 : -320);

  // The major axis takes a step every pixel, the minor one only when the
  // unsigned error term would go below zero. Ties go to x.
  const bool y_major = dy > dx;
  const std::uint16_t major = y_major ? dy : dx;
  const std::uint16_t minor = y_major ? dx : dy;
  const std::uint16_t major_step = y_major ? ystep : xstep;
  const std::uint16_t minor_step = y_major ? xstep : ystep;
  std::uint16_t e = major / 2;
  for (std::uint32_t n = 0; n <= major; ++n) {
    if (p < page.size()) page[p] = c;  // a wrapped offset past a short page is dropped
    p = static_cast<std::uint16_t>(p + major_step);
    if (e < minor) {
      p = static_cast<std::uint16_t>(p + minor_step);
      e = static_cast<std::uint16_t>(e - minor + major);
    } else {
      e = static_cast<std::uint16_t>(e - minor);
    }
  }
}

}  // namespace intro
