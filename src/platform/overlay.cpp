// overlay.cpp -- where the overlay goes and how its inks are blended on the CPU.
#include "platform/overlay.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace intro {
namespace {

constexpr int kMargin = 8;  // pixels between an overlay and the edge it keeps to

int FittingScale(int out_width, int picture_factor, const OverlayImage& image) {
  int scale = std::max(1, (picture_factor + 1) / 2);
  while (scale > 1 && image.width * scale > out_width - 2 * kMargin) --scale;
  return scale;
}

// a * (256 - alpha) / 256 + c * alpha / 256 per channel, rounded; red and blue
// together in one word (8 bits of headroom each), green in another.
inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t c, std::uint32_t alpha) {
  const std::uint32_t rb =
      (((a & 0xFF00FFu) * (256 - alpha) + (c & 0xFF00FFu) * alpha + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((a & 0xFF00u) * (256 - alpha) + (c & 0xFF00u) * alpha + 0x8000u) >> 8) & 0xFF00u;
  return rb | g;
}

}  // namespace

OverlayPlace PlacePanel(int out_width, int out_height, int picture_x, int picture_y,
                        int picture_width, int picture_height, int picture_factor,
                        const OverlayImage& image) {
  (void)picture_width;
  (void)picture_height;
  OverlayPlace p;
  if (image.empty() || out_width <= 0 || out_height <= 0) return p;
  p.scale = FittingScale(out_width, picture_factor, image);
  const int w = image.width * p.scale, h = image.height * p.scale;
  if (picture_x >= w + 2 * kMargin || picture_y >= h + 2 * kMargin) {
    p.x = p.y = kMargin;  // in a bar, clear of the picture
  } else {
    p.x = std::max(0, picture_x) + kMargin;
    p.y = std::max(0, picture_y) + kMargin;
  }
  return p;
}

OverlayPlace PlaceFeedback(int out_width, int out_height, int picture_x, int picture_y,
                           int picture_width, int picture_height, int picture_factor,
                           const OverlayImage& image) {
  (void)picture_width;
  OverlayPlace p;
  if (image.empty() || out_width <= 0 || out_height <= 0) return p;
  p.scale = FittingScale(out_width, picture_factor, image);
  const int w = image.width * p.scale, h = image.height * p.scale;
  const int picture_bottom = std::min(out_height, picture_y + picture_height);
  if (picture_x >= w + 2 * kMargin || out_height - picture_bottom >= h + 2 * kMargin) {
    p.x = kMargin;
    p.y = out_height - kMargin - h;
  } else {
    p.x = std::max(0, picture_x) + kMargin;
    p.y = picture_bottom - kMargin - h;
  }
  p.y = std::max(0, p.y);
  return p;
}

InkColour ColourOf(OverlayInk ink) {
  switch (ink) {
    case OverlayInk::None: return {0, 0};
    case OverlayInk::Box: return {0x000000u, 168};
    case OverlayInk::Text: return {0xFFFFFFu, 256};
    case OverlayInk::Dim: return {0x8C96A8u, 256};
    case OverlayInk::Mark: return {0x2C4C9Cu, 208};
    case OverlayInk::Bar: return {0x48D860u, 256};
  }
  return {0, 0};
}

void BlendOverlay(const OverlayImage& image, OverlayPlace place, std::span<std::uint32_t> pixels,
                  int out_width, int out_height, int pitch_pixels) {
  if (image.empty() || place.scale <= 0 || out_width <= 0 || out_height <= 0 ||
      pitch_pixels < out_width)
    return;
  if (image.inks.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return;
  const std::size_t needed = static_cast<std::size_t>(out_height - 1) * static_cast<std::size_t>(pitch_pixels) +
                             static_cast<std::size_t>(out_width);
  if (pixels.size() < needed) return;
  std::array<InkColour, 6> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = ColourOf(static_cast<OverlayInk>(i));

  const int s = place.scale;
  // The image's columns that land inside the output.
  const int first_col = place.x < 0 ? -place.x / s : 0;
  const int last_col = std::min(image.width, (out_width - place.x + s - 1) / s);  // exclusive
  for (int iy = 0; iy < image.height; ++iy) {
    const OverlayInk* ink = image.inks.data() + static_cast<std::size_t>(iy) * static_cast<std::size_t>(image.width);
    for (int sy = 0; sy < s; ++sy) {
      const int y = place.y + iy * s + sy;
      if (y < 0) continue;
      if (y >= out_height) return;
      std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_pixels);
      for (int ix = first_col; ix < last_col; ++ix) {
        const auto index = static_cast<std::size_t>(ink[ix]);
        if (index == 0 || index >= colours.size()) continue;
        const InkColour c = colours[index];
        const int x0 = std::max(0, place.x + ix * s), x1 = std::min(out_width, place.x + (ix + 1) * s);
        if (c.alpha >= 256) {
          std::fill(row + x0, row + x1, c.rgb);
        } else {
          for (int x = x0; x < x1; ++x) row[x] = BlendPixel(row[x] & 0xFFFFFFu, c.rgb, c.alpha);
        }
      }
    }
  }
}

void OverlayArgb(const OverlayImage& image, std::span<std::uint32_t> argb) {
  const std::size_t n = std::min(argb.size(), image.inks.size());
  for (std::size_t i = 0; i < n; ++i) {
    const InkColour c = ColourOf(image.inks[i]);
    const std::uint32_t alpha = c.alpha >= 256 ? 255u : (c.alpha * 255u + 128u) / 256u;
    argb[i] = alpha << 24 | c.rgb;
  }
}

}  // namespace intro
