// overlay.cpp -- where the overlay goes and how its inks are blended on the CPU.
#include "platform/overlay.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace intro {
namespace {

constexpr int kMargin = 8;  // pixels between an overlay and the edge it keeps to

int FittingScale(int out_width, int picture_factor, const OverlayImage& image) {
  int scale = std::max(1, picture_factor / 2);
  while (scale > 1 && image.width * scale > out_width - 2 * kMargin) --scale;
  return scale;
}

// a * (256 - alpha) / 256 + c * alpha / 256 per channel, rounded half up;
// red and blue together in one word (8 bits of headroom each), green in
// another. The top byte of the result is 0.
inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t c, std::uint32_t alpha) {
  const std::uint32_t rb =
      (((a & 0xFF00FFu) * (256 - alpha) + (c & 0xFF00FFu) * alpha + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((a & 0xFF00u) * (256 - alpha) + (c & 0xFF00u) * alpha + 0x8000u) >> 8) & 0xFF00u;
  return rb | g;
}

// BlendPixel over `count` pixels; the box's ink (black at half) is each
// channel halved, rounded down, which the compiler turns into vector code.
void BlendRun(std::uint32_t* pixels, std::size_t count, InkColour c) {
  if (c.rgb == 0 && c.alpha == 128) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] >> 1) & 0x7F7F7Fu;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) pixels[i] = BlendPixel(pixels[i] & 0xFFFFFFu, c.rgb, c.alpha);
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
  p.x = std::max(0, std::min(p.x, out_width - kMargin - w));  // wider than the picture leaves: to the left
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
  p.x = std::max(0, std::min(p.x, out_width - kMargin - w));
  p.y = std::max(0, p.y);
  return p;
}

InkColour ColourOf(OverlayInk ink) {
  switch (ink) {
    case OverlayInk::None: return {0, 0};
    case OverlayInk::Box: return {0x000000u, 128};
    case OverlayInk::Text: return {0xFFFFFFu, 256};
    case OverlayInk::Dim: return {0x8C96A8u, 256};
    case OverlayInk::Mark: return {0x2C4C9Cu, 208};
    case OverlayInk::Bar: return {0x48D860u, 256};
  }
  return {0, 0};
}

void BlendOverlay(const OverlayImage& image, OverlayPlace place, std::span<std::uint32_t> pixels,
                  int out_width, int out_height, int pitch_pixels) {
  OverlayBlender().Blend(image, place, pixels, out_width, out_height, pitch_pixels);
}

// An image row, made once for its inks at a scale: its translucent inks as
// runs of output columns counted from the image's left edge, each carried on
// through the opaque pixels inside it (so a row of text in the box is one
// long blend), and its opaque pixels as a row of colours at the scale, 0
// where there is none (their top byte set, so that black could be one).
void OverlayBlender::MakeRow(const OverlayInk* ink, int width, int scale, Row& row,
                             std::uint32_t* opaque) {
  row.runs.clear();
  int run_start = -1;  // the translucent run under way
  InkColour run_colour;
  for (int ix = 0; ix < width; ++ix) {
    const auto index = static_cast<std::size_t>(ink[ix]);
    const InkColour c = index < colours_.size() ? colours_[index] : InkColour{};
    const std::uint32_t v = c.alpha >= 256 ? 0xFF000000u | c.rgb : 0u;
    std::fill_n(opaque + static_cast<std::ptrdiff_t>(ix) * scale, scale, v);
    if (c.alpha >= 256) continue;
    if (run_start >= 0 && (c.alpha == 0 || c.rgb != run_colour.rgb || c.alpha != run_colour.alpha)) {
      row.runs.push_back({run_start * scale, ix * scale, run_colour});
      run_start = -1;
    }
    if (c.alpha > 0 && run_start < 0) {
      run_start = ix;
      run_colour = c;
    }
  }
  if (run_start >= 0) row.runs.push_back({run_start * scale, width * scale, run_colour});
}

void OverlayBlender::Blend(const OverlayImage& image, OverlayPlace place, std::span<std::uint32_t> pixels,
                           int out_width, int out_height, int pitch_pixels) {
  if (image.empty() || place.scale <= 0 || out_width <= 0 || out_height <= 0 ||
      pitch_pixels < out_width)
    return;
  const std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  if (image.inks.size() < w * h) return;
  const std::size_t needed = static_cast<std::size_t>(out_height - 1) * static_cast<std::size_t>(pitch_pixels) +
                             static_cast<std::size_t>(out_width);
  if (pixels.size() < needed) return;
  if (colours_[1].alpha == 0)
    for (std::size_t i = 0; i < colours_.size(); ++i) colours_[i] = ColourOf(static_cast<OverlayInk>(i));

  const int s = place.scale;
  const std::size_t row_pixels = w * static_cast<std::size_t>(s);
  // A new size or scale makes every row again; otherwise only rows whose inks changed.
  const bool same = width_ == image.width && scale_ == s;
  if (!same) {
    width_ = image.width;
    scale_ = s;
    inks_.clear();
    rows_.clear();
  }
  rows_.resize(h);
  opaque_.resize(h * row_pixels);
  inks_.resize(w * h, OverlayInk::None);
  const int x_first = std::max(0, place.x), x_end = std::min(out_width, place.x + image.width * s);
  if (x_first >= x_end) return;
  for (std::size_t iy = 0; iy < h; ++iy) {
    const int top = place.y + static_cast<int>(iy) * s;
    if (top + s <= 0) continue;
    if (top >= out_height) break;
    const OverlayInk* ink = image.inks.data() + iy * w;
    OverlayInk* kept = inks_.data() + iy * w;
    std::uint32_t* opaque = opaque_.data() + iy * row_pixels;
    Row& row = rows_[iy];
    if (!same || !row.made || std::memcmp(ink, kept, w * sizeof(OverlayInk)) != 0) {
      std::copy(ink, ink + w, kept);
      MakeRow(ink, image.width, s, row, opaque);
      row.made = true;
    }
    const std::uint32_t* over = opaque + (x_first - place.x);
    const auto count = static_cast<std::size_t>(x_end - x_first);
    // Most rows are the box with text in it: one pass does both.
    const bool box_row = row.runs.size() == 1 && row.runs[0].x0 == 0 &&
                         row.runs[0].x1 == image.width * s && row.runs[0].c.rgb == 0 && row.runs[0].c.alpha == 128;
    for (int y = std::max(0, top); y < std::min(out_height, top + s); ++y) {
      std::uint32_t* out_row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_pixels);
      if (box_row) {
        std::uint32_t* out = out_row + x_first;
        for (std::size_t i = 0; i < count; ++i)
          out[i] = over[i] != 0 ? over[i] & 0xFFFFFFu : (out[i] >> 1) & 0x7F7F7Fu;
        continue;
      }
      for (const Run& r : row.runs) {
        const int x0 = std::max(0, place.x + r.x0), x1 = std::min(out_width, place.x + r.x1);
        if (x0 < x1) BlendRun(out_row + x0, static_cast<std::size_t>(x1 - x0), r.c);
      }
      std::uint32_t* out = out_row + x_first;
      for (std::size_t i = 0; i < count; ++i) out[i] = over[i] != 0 ? over[i] & 0xFFFFFFu : out[i];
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
