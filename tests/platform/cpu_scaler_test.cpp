/*
 * Checks the two steps of CPU scaling. MakeScaleLayout turns an output size and a mode into a
 * centred rectangle, a factor and one tap per output column and row; ScaleFrame then draws an
 * indexed screen through its palette into a buffer by that layout. The layout tests compare these
 * values with fixed numbers. Two frame tests draw a Picture into a Target full of canaries and
 * compare the pixels with an expectation worked out separately: SharpReference in doubles for the
 * sharp mode, plain division for the integer mode.
 */
#include "platform/cpu_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace intro {
namespace {

constexpr int kW = kWidth, kH = kHeight;
constexpr std::uint32_t kCanary = 0xDEADBEEFu;

// A Screen of scattered indices and a palette whose channels all differ
// (swapped channels or a wrong index show), with a top byte the scaler must drop.
struct Picture {
  std::array<std::uint8_t, kW * kH> screen{};
  std::array<std::uint32_t, 256> palette{};
  Picture() {
    std::uint32_t s = 12345;
    for (auto& p : screen) {
      // The index is taken from the top byte because the low bits of such a generator modulo 2^32
      // repeat after very few steps.
      s = s * 1103515245u + 12345u;
      p = static_cast<std::uint8_t>(s >> 24);
    }
    // Red is i, green 255 - i and blue 7i + 3 modulo 256, so index 1 gives 0xFF01FE0A. As 7 is
    // odd, no two entries share a value in any channel, and one channel is enough to tell a wrong
    // index.
    for (std::uint32_t i = 0; i < 256; ++i)
      palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | ((i * 7 + 3) & 255);
  }
  std::uint32_t Colour(int x, int y) const {
    return palette[screen[static_cast<std::size_t>(y * kW + x)]] & 0xFFFFFFu;
  }
};

// The buffer, with a padding of canaries past each row and after the last.
struct Target {
  int width, height, pitch;
  std::vector<std::uint32_t> pixels;
  // The last row ends at its last pixel, with no padding: 7 x 5 with a padding of 3 takes 4 * 10 +
  // 7 = 47 pixels. ScaleFrame must accept a buffer of exactly this size.
  Target(int w, int h, int padding = 3)
      : width(w), height(h), pitch(w + padding),
        pixels(static_cast<std::size_t>(std::max(0, h - 1) * (w + padding) + std::max(0, w)), kCanary) {}
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * pitch + x)]; }
  bool PaddingIntact() const {
    // The last row is left out because reading past its width would run off the end of the vector.
    for (int y = 0; y + 1 < height; ++y)
      for (int x = width; x < pitch; ++x)
        if (At(x, y) != kCanary) return false;
    return true;
  }
};

struct LayoutCase {
  int out_w, out_h;
  ScaleMode mode;
  int x, y, w, h, factor;
};

TEST(CpuScalerLayout, RectangleAndFactor) {
  // The sharp sizes follow from a width of min(out_w, out_h * 4 / 3) and a height of width * 3 /
  // 4, each rounded down but at least 1: 319 x 239 gives 318 x 238. The sharp factor is width /
  // 320, at least 1, so 1440 gives 4. An integer factor is the smaller of out_w / 320 and out_h /
  // 200, at least 1: 1920 x 1080 gives min(6, 5) = 5.
  const LayoutCase cases[] = {
      // Sharp: the largest 4:3 rectangle, centred; one whole factor for both axes.
      {960, 720, ScaleMode::Sharp, 0, 0, 960, 720, 3},
      {1280, 1024, ScaleMode::Sharp, 0, 32, 1280, 960, 4},
      {1920, 1080, ScaleMode::Sharp, 240, 0, 1440, 1080, 4},
      {1600, 1200, ScaleMode::Sharp, 0, 0, 1600, 1200, 5},
      {1920, 1440, ScaleMode::Sharp, 0, 0, 1920, 1440, 6},
      {1366, 768, ScaleMode::Sharp, 171, 0, 1024, 768, 3},
      {641, 481, ScaleMode::Sharp, 0, 0, 641, 480, 2},
      {319, 239, ScaleMode::Sharp, 0, 0, 318, 238, 1},
      {5000, 100, ScaleMode::Sharp, 2433, 0, 133, 99, 1},
      {100, 5000, ScaleMode::Sharp, 0, 2462, 100, 75, 1},
      {3, 2, ScaleMode::Sharp, 0, 0, 2, 1, 1},
      {1, 1, ScaleMode::Sharp, 0, 0, 1, 1, 1},
      {0, 720, ScaleMode::Sharp, 0, 0, 0, 0, 0},
      {960, -1, ScaleMode::Sharp, 0, 0, 0, 0, 0},
      // Integer: 320n x 200n, centred, cropped when smaller than 320 x 200.
      {960, 720, ScaleMode::Integer, 0, 60, 960, 600, 3},
      {1280, 1024, ScaleMode::Integer, 0, 112, 1280, 800, 4},
      {1920, 1080, ScaleMode::Integer, 160, 40, 1600, 1000, 5},
      {641, 401, ScaleMode::Integer, 0, 0, 640, 400, 2},
      {5000, 100, ScaleMode::Integer, 2340, 0, 320, 100, 1},
      {101, 51, ScaleMode::Integer, 0, 0, 101, 51, 1},
      {0, 0, ScaleMode::Integer, 0, 0, 0, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    const ScaleLayout l = MakeScaleLayout(c.out_w, c.out_h, c.mode);
    SCOPED_TRACE(testing::Message() << c.out_w << "x" << c.out_h
                                    << (c.mode == ScaleMode::Sharp ? " sharp" : " integer"));
    EXPECT_EQ(l.x, c.x);
    EXPECT_EQ(l.y, c.y);
    EXPECT_EQ(l.width, c.w);
    EXPECT_EQ(l.height, c.h);
    EXPECT_EQ(l.factor, c.factor);
    ASSERT_EQ(l.columns.size(), static_cast<std::size_t>(c.w));
    ASSERT_EQ(l.rows.size(), static_cast<std::size_t>(c.h));
    // The second source index has to stay inside the picture even at the last column, where there
    // is no neighbour to the right. A weight of 0 stands for the first index alone, which the
    // frame tests rely on.
    for (const ScaleTap& t : l.columns) {
      EXPECT_LT(t.second, kW);
      EXPECT_LT(t.weight, 256);
    }
    for (const ScaleTap& t : l.rows) {
      EXPECT_LT(t.second, kH);
      EXPECT_LT(t.weight, 256);
    }
  }
}

TEST(CpuScalerLayout, IntegerCropShowsTheCentre) {
  // At factor 1 the 320 x 200 picture loses (320 - 100) / 2 = 110 columns on the left and (200 -
  // 50) / 2 = 75 rows at the top, so columns 110 to 209 and rows 75 to 124 remain.
  const ScaleLayout l = MakeScaleLayout(100, 50, ScaleMode::Integer);
  ASSERT_EQ(l.width, 100);
  ASSERT_EQ(l.height, 50);
  EXPECT_EQ(l.columns.front().first, 110);
  EXPECT_EQ(l.columns.back().first, 209);
  EXPECT_EQ(l.rows.front().first, 75);
  EXPECT_EQ(l.rows.back().first, 124);
}

// The sharp rule computed the long way, in doubles: the picture repeated
// factor times (nearest), then sampled linearly at each output pixel's centre,
// clamped at the edges.
double SharpReference(const Picture& p, const ScaleLayout& l, int ox, int oy, int shift) {
  const int s = l.factor, mw = kW * s, mh = kH * s;
  auto coord = [](int i, int length, int inter) {
    // With 1000 repeated rows on 1200 output rows, output row 5 lands at 5.5 * 1000 / 1200 - 0.5 =
    // 4.083, a blend of repeated rows 4 and 5. Row 0 would land at -0.083 and is clamped to 0,
    // which also lets the casts below act as a floor.
    return std::clamp((i + 0.5) * inter / length - 0.5, 0.0, inter - 1.0);
  };
  const double u = coord(ox, l.width, mw), v = coord(oy, l.height, mh);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  // At the far edge u0 is already mw - 1; without the limit the neighbour would lie outside the
  // picture.
  const int u1 = std::min(u0 + 1, mw - 1), v1 = std::min(v0 + 1, mh - 1);
  auto channel = [&](int ix, int iy) {
    return static_cast<double>(p.Colour(ix / s, iy / s) >> shift & 255);
  };
  const double fu = u - u0, fv = v - v0;
  const double top = channel(u0, v0) * (1 - fu) + channel(u1, v0) * fu;
  const double bottom = channel(u0, v1) * (1 - fu) + channel(u1, v1) * fu;
  return top * (1 - fv) + bottom * fv;
}

TEST(CpuScalerFrame, SharpFollowsTheRuleAndBlacksTheBorders) {
  const Picture p;
  // Exact and inexact factors, odd sizes, a downscale and a single pixel.
  const std::array<std::array<int, 2>, 9> sizes{{{960, 720},
                                                 {1280, 1024},
                                                 {1920, 1080},
                                                 {1600, 1200},
                                                 {641, 481},
                                                 {333, 250},
                                                 {200, 150},
                                                 {7, 5},
                                                 {1, 1}}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const ScaleLayout l = MakeScaleLayout(w, h, ScaleMode::Sharp);
    Target t(w, h);
    ASSERT_TRUE(ScaleFrame(l, p.screen, p.palette, t.pixels, t.pitch));
    EXPECT_TRUE(t.PaddingIntact());
    // Errors are gathered and checked once per size, so a fault across a large frame gives one
    // message and not millions.
    int worst = 0, exact_misses = 0, borders = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t got = t.At(x, y);
        const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
        if (!inside) {
          // The whole word is compared, so a canary left unwritten in the border counts as well as
          // a wrong colour.
          borders += got != 0;
          continue;
        }
        ASSERT_EQ(got >> 24, 0u);
        const int px = x - l.x, py = y - l.y;
        for (int shift : {0, 8, 16}) {
          const double want = SharpReference(p, l, px, py, shift);
          // Rounding the error up keeps the limit strict: 1.2 counts as 2 and passes, 2.1 counts
          // as 3 and fails.
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs((got >> shift & 255) - want))));
        }
        // Where neither axis blends, the pixel is its palette colour exactly.
        const ScaleTap& c = l.columns[static_cast<std::size_t>(px)];
        const ScaleTap& r = l.rows[static_cast<std::size_t>(py)];
        if (c.weight == 0 && r.weight == 0) exact_misses += got != p.Colour(c.first, r.first);
      }
    }
    EXPECT_LE(worst, 2) << "largest channel error against the double-precision rule";
    EXPECT_EQ(exact_misses, 0);
    EXPECT_EQ(borders, 0) << "border pixels not black";
  }
}

TEST(CpuScalerFrame, SharpAtAWholeWidthFactorIsBlocksAcross) {
  // 1600 = 320 x 5: across, every output column is one source column, in
  // runs of exactly 5; down, 1000 rows are stretched linearly to 1200.
  const ScaleLayout l = MakeScaleLayout(1600, 1200, ScaleMode::Sharp);
  for (int x = 0; x < 1600; ++x) {
    EXPECT_EQ(l.columns[static_cast<std::size_t>(x)].first, x / 5) << x;
    EXPECT_EQ(l.columns[static_cast<std::size_t>(x)].weight, 0) << x;
  }
  EXPECT_EQ(l.rows.front().first, 0);
  EXPECT_EQ(l.rows.back().first, kH - 1);
  int blended = 0;
  // Starting at 0, ending at kH - 1 and moving by 0 or 1 each time, the first indices must visit
  // every source row.
  for (std::size_t y = 1; y < l.rows.size(); ++y) {
    EXPECT_GE(l.rows[y].first, l.rows[y - 1].first) << "rows go down monotonically";
    EXPECT_LE(l.rows[y].first, l.rows[y - 1].first + 1) << "no source row skipped";
    blended += l.rows[y].weight != 0;
  }
  EXPECT_GT(blended, 0) << "1000 to 1200 rows needs blending at block edges";
  // Each of the 199 edges between source rows falls inside two output rows, such as 5 and 6 for
  // the first edge, which makes 398.
  EXPECT_LT(blended, 400) << "inside a block no row blends";
}

TEST(CpuScalerFrame, IntegerIsExactCopiesWithBlackBorders) {
  const Picture p;
  const std::array<std::array<int, 2>, 5> sizes{{{960, 720}, {1920, 1080}, {641, 401}, {100, 50}, {5000, 100}}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const ScaleLayout l = MakeScaleLayout(w, h, ScaleMode::Integer);
    const int n = l.factor;
    // The origin is negative when the picture is cropped: 100 x 50 gives -110 and -75, so output
    // pixel 0, 0 shows source pixel 110, 75.
    const int origin_x = (w - kW * n) / 2, origin_y = (h - kH * n) / 2;
    Target t(w, h);
    ASSERT_TRUE(ScaleFrame(l, p.screen, p.palette, t.pixels, t.pitch));
    EXPECT_TRUE(t.PaddingIntact());
    int misses = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int sx = x - origin_x, sy = y - origin_y;
        // The test has to come before the division, which truncates towards zero: at 1920 x 1080,
        // x = 159 gives sx = -1, and -1 / 5 would pass for column 0.
        const bool inside = sx >= 0 && sx < kW * n && sy >= 0 && sy < kH * n;
        misses += t.At(x, y) != (inside ? p.Colour(sx / n, sy / n) : 0u);
      }
    }
    EXPECT_EQ(misses, 0);
  }
}

TEST(CpuScalerFrame, RefusesABufferTooSmallAndWritesNothing) {
  const Picture p;
  const ScaleLayout l = MakeScaleLayout(64, 48, ScaleMode::Sharp);
  struct Case {
    std::size_t size;
    int pitch;
  };
  // One pixel short, a pitch below the width, and a buffer larger than 64 * 48 that is still too
  // small for its pitch: 47 * 70 + 64 = 3354 pixels are needed and 3172 are there.
  const Case cases[] = {{64 * 48 - 1, 64}, {64 * 48, 63}, {64 * 48 + 100, 70}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pixels(c.size, kCanary);
    EXPECT_FALSE(ScaleFrame(l, p.screen, p.palette, pixels, c.pitch)) << c.size << " " << c.pitch;
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t v) { return v == kCanary; }));
  }
  // An empty layout draws nothing and succeeds.
  std::vector<std::uint32_t> none;
  EXPECT_TRUE(ScaleFrame(MakeScaleLayout(0, 0, ScaleMode::Sharp), p.screen, p.palette, none, 0));
}

}  // namespace
}  // namespace intro
