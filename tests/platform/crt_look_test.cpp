// crt_look_test.cpp -- the CRT look: its beam lines, its light, its layout at
// the picture's edges, and which sizes Auto draws it at.
#include "platform/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "support/beam_lines.h"
#include "support/checksum.h"

namespace intro {
namespace {

using test::BeamLineStrength;
using test::ColumnPeaks;
using test::RowMeans;

// A picture with something everywhere, as the show's have: grey levels
// from 60 to 250 waving down the rows, a band of colours, and, right of
// the middle, those greys with a fine random texture.
struct Picture {
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::array<std::uint32_t, 256> palette{};
  Picture() {
    for (std::uint32_t i = 0; i < 200; ++i) {
      const std::uint32_t g = 60 + i * 190 / 199;
      palette[i] = g << 16 | g << 8 | g;
    }
    for (std::uint32_t i = 200; i < 256; ++i) palette[i] = (i * 37 & 255) << 16 | (i * 91 & 255) << 8 | (i * 13 & 255);
    std::uint32_t s = 7;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        s = s * 1103515245u + 12345u;
        const int wave = 100 + (y * 7 % 200 < 100 ? y * 7 % 100 : 99 - y * 7 % 100) - 50 + (x / 40) * 5;
        int c = wave;
        if (x < 20) c = 68;  // one grey (128)
        if (x >= 20 && x < 40) c = 210;  // one colour
        if (x >= 100 && x < 140) c = 200 + y % 56;
        if (x >= 160) c = std::clamp(wave + static_cast<int>(s >> 24) % 61 - 30, 0, 199);
        screen[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(c);
      }
  }
};

struct Drawn {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  PicturePlace place;
};

Drawn Draw(const Picture& p, int w, int h, Look look) {
  Drawn d{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)),
          PlacePicture(w, h, ScaleMode::Sharp)};
  if (UsesCrt(look, d.place.height)) {
    CrtScratch scratch;
    EXPECT_TRUE(CrtFrame(MakeCrtLayout(w, h, ScaleMode::Sharp), p.screen, p.palette, d.pixels, w, scratch));
  } else {
    EXPECT_TRUE(ScaleFrame(MakeScaleLayout(w, h, ScaleMode::Sharp), p.screen, p.palette, d.pixels, w));
  }
  return d;
}

std::vector<double> Means(const Drawn& d) {
  return RowMeans(d.pixels, d.w, d.place.x, d.place.y, d.place.width, d.place.height);
}

TEST(CrtLook, BeamLinesAreStrongAtEverySizeAndAbsentWhenSharp) {
  const Picture p;
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1600, 1200}, Case{1280, 960}, Case{1920, 1080}, Case{3200, 2400}, Case{1000, 1400}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_GE(BeamLineStrength(Means(Draw(p, c.w, c.h, Look::Crt))), 50.0);
    EXPECT_LE(BeamLineStrength(Means(Draw(p, c.w, c.h, Look::Sharp))), 5.0);
  }
}

TEST(CrtLook, EveryRowIsTwoBeamLines) {
  const Picture p;
  for (const int h : {1200, 2400}) {
    const int w = h * 4 / 3;
    const Drawn crt = Draw(p, w, h, Look::Crt), sharp = Draw(p, w, h, Look::Sharp);
    // One grey, one colour, and the waving greys (whose own rise and fall
    // are a few peaks of the sharp look's).
    for (const int x : {w * 10 / 320, w * 30 / 320, w * 60 / 320}) {
      SCOPED_TRACE(testing::Message() << h << " column " << x);
      EXPECT_EQ(ColumnPeaks(crt.pixels, w, x, 0, h), 400);
      EXPECT_LE(ColumnPeaks(sharp.pixels, w, x, 0, h), x < w * 40 / 320 ? 0 : 10);
    }
  }
}

// The light the picture gives, on the whole, is the sharp look's: the beam
// lines put it into stripes, they do not take it away (a little at most
// where a bright line's peak is clipped).
TEST(CrtLook, KeepsTheMeanLightOfTheSharpLook) {
  const Picture p;
  for (const int h : {960, 1200, 2400}) {
    const int w = h * 4 / 3;
    std::array<double, 256> linear;
    for (int v = 0; v < 256; ++v) linear[static_cast<std::size_t>(v)] = CrtLinear(v);
    const auto light = [&](const Drawn& d) {
      double sum = 0;
      for (std::uint32_t px : d.pixels) sum += linear[px >> 16 & 0xFF] + linear[px >> 8 & 0xFF] + linear[px & 0xFF];
      return sum;
    };
    const double crt = light(Draw(p, w, h, Look::Crt)), sharp = light(Draw(p, w, h, Look::Sharp));
    EXPECT_NEAR(crt / sharp, 1.0, 0.03) << h;
  }
}

TEST(CrtLook, ProfileHoldsTheColoursLightAndBloomsWhenBright) {
  for (const int v : {40, 128, 255}) {
    // Over a pair of lines the profile's mean (a 32nd of a line apart) is the
    // value's light, and a peak is brighter than the gap between the lines.
    double sum = 0;
    for (int q = 0; q < kCrtPositions; ++q) sum += CrtPairProfile(v, q);
    EXPECT_NEAR(sum / 64.0, CrtLinear(v), 0.005 * CrtLinear(v) + 1e-9) << v;
    EXPECT_GT(CrtPairProfile(v, 32 + 16), CrtPairProfile(v, 32 + 32)) << v;
  }
  // A dark line's gap is deeper, against its peak, than a bright one's.
  const auto depth = [](int v) { return CrtPairProfile(v, 64) / CrtPairProfile(v, 48); };
  EXPECT_LT(depth(60), depth(255));
  EXPECT_EQ(CrtPairProfile(0, 48), 0.0);
  EXPECT_NEAR(CrtLinear(255), 1.0, 1e-12);
  EXPECT_NEAR(CrtLinear(128), 0.2158605, 1e-6);  // the sRGB curve
}

TEST(CrtLook, AutoDrawsBeamLinesFromThreePixelsALine) {
  struct Case {
    Look look;
    int height;
    bool crt;
  };
  for (const Case c : {Case{Look::Sharp, 2400, false}, Case{Look::Crt, 200, true}, Case{Look::Auto, 1199, false},
                       Case{Look::Auto, 1200, true}})
    EXPECT_EQ(UsesCrt(c.look, c.height), c.crt) << LookName(c.look) << " " << c.height;
  EXPECT_EQ(ParseLook("crt"), Look::Crt);
  EXPECT_EQ(ParseLook("auto"), Look::Auto);
  EXPECT_EQ(ParseLook("sharp"), Look::Sharp);
  EXPECT_EQ(ParseLook("CRT"), std::nullopt);
  EXPECT_EQ(NextLook(NextLook(NextLook(Look::Sharp))), Look::Sharp);
}

TEST(CrtLook, BordersBlackPaddingUntouchedAndSmallBuffersRefused) {
  const Picture p;
  const int w = 1000, h = 600, pitch = 1003;
  const CrtLayout layout = MakeCrtLayout(w, h, ScaleMode::Sharp);
  EXPECT_EQ(layout.height, 600);
  EXPECT_EQ(layout.width, 800);
  EXPECT_EQ(layout.x, 100);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * h, 0xDEADBEEFu);
  CrtScratch scratch;
  EXPECT_FALSE(CrtFrame(layout, p.screen, p.palette, std::span(pixels).first(pixels.size() - 4), pitch, scratch));
  EXPECT_EQ(pixels[0], 0xDEADBEEFu);
  ASSERT_TRUE(CrtFrame(layout, p.screen, p.palette, pixels, pitch, scratch));
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * pitch;
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[99], 0u);
    EXPECT_EQ(row[900], 0u);
    EXPECT_EQ(row[1000], 0xDEADBEEFu);
    EXPECT_EQ(row[500] >> 24, 0u);
  }
  // An integer picture larger than the buffer: its centre, cropped.
  const CrtLayout cropped = MakeCrtLayout(500, 300, ScaleMode::Integer);
  EXPECT_EQ(cropped.picture_width, 320);
  const CrtLayout big = MakeCrtLayout(300, 190, ScaleMode::Integer);
  EXPECT_EQ(big.width, 300);
  EXPECT_EQ(big.height, 190);
  std::vector<std::uint32_t> small(300 * 190);
  EXPECT_TRUE(CrtFrame(big, p.screen, p.palette, small, 300, scratch));
  EXPECT_TRUE(CrtFrame(MakeCrtLayout(0, 10, ScaleMode::Sharp), p.screen, p.palette, small, 300, scratch));
}

TEST(CrtLook, APictureOfItsOwnIsTheSameAsInAWindow) {
  const Picture p;
  const Drawn window = Draw(p, 1700, 1200, Look::Crt);  // 1600 x 1200 at x = 50
  std::vector<std::uint32_t> own(1600 * 1200);
  CrtScratch scratch;
  ASSERT_TRUE(CrtFrame(MakeCrtPicture(1600, 1200), p.screen, p.palette, own, 1600, scratch));
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; x += 3)
      ASSERT_EQ(own[static_cast<std::size_t>(y * 1600 + x)], window.pixels[static_cast<std::size_t>(y * 1700 + x + 50)])
          << x << "," << y;
}

// A scratch kept from frame to frame keeps the colours of the palette and
// layout it last drew: the next frame, with one palette entry changed (a
// fade's step) or at another size, is drawn as with a fresh scratch.
TEST(CrtLook, AKeptScratchDrawsAsAFreshOne) {
  Picture p;
  const auto draw = [&](int w, int h, CrtScratch& scratch) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    EXPECT_TRUE(CrtFrame(MakeCrtLayout(w, h, ScaleMode::Sharp), p.screen, p.palette, pixels, w, scratch));
    return pixels;
  };
  CrtScratch kept;
  draw(1280, 960, kept);
  const auto fresh = [&](int w, int h) {
    CrtScratch scratch;
    return draw(w, h, scratch);
  };
  p.palette[68] = 0x102030;  // the grey band at the left
  EXPECT_EQ(draw(1280, 960, kept), fresh(1280, 960));
  EXPECT_EQ(draw(1000, 700, kept), fresh(1000, 700));
  p.palette[68] = 0x102031;
  EXPECT_EQ(draw(1000, 700, kept), fresh(1000, 700));
}

}  // namespace
}  // namespace intro

namespace intro {
namespace {

// The CRT pictures' exact pixels, pinned: the model's arithmetic may be
// reorganised for speed, but every size (whole multiples, letterboxed,
// cropped by integer scaling, odd) keeps these bytes. The page: all 256
// colours in runs, a column of each, and noise; the palettes: a ramp and a
// scatter of saturated colours.
TEST(CrtLook, PicturesKeepTheirExactPixels) {
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::uint32_t s = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      s = s * 1103515245u + 12345u;
      int c = (x / 3 + y) & 255;                       // runs of three
      if (y >= 50 && y < 100) c = x & 255;             // every colour once a row
      if (y >= 100 && y < 150) c = static_cast<int>(s >> 24);  // noise
      if (y >= 150) c = (x / 20 * 16 + y / 3) & 255;   // wide blocks
      screen[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(c);
    }
  std::array<std::array<std::uint32_t, 256>, 2> palettes{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    palettes[0][i] = i << 16 | i << 8 | i;
    palettes[1][i] = 0xAB000000u | (i * 37 & 255) << 16 | (255 - i) << 8 | (i * 7 & 255);
  }
  struct Case {
    int w, h;
    ScaleMode mode;
    std::uint64_t ramp, colours;
  };
  const Case cases[] = {
      // clang-format off
      {640, 400, ScaleMode::Sharp, 0xe6ec065dceda47b5ull, 0x1efa9aa69efbe9d9ull},
      {960, 720, ScaleMode::Sharp, 0xcd2416661adca0eaull, 0xd5b37882b1368cd4ull},
      {1280, 960, ScaleMode::Sharp, 0x89c7f744eacbe9c0ull, 0x1eec3c0c5a77889aull},
      {1600, 1200, ScaleMode::Sharp, 0x35c5dd83cb3c0abeull, 0xe5264625649d50eaull},
      {1920, 1080, ScaleMode::Sharp, 0x2e26cce419f11f29ull, 0x36cd2aca8ef462cdull},
      {1003, 777, ScaleMode::Sharp, 0xd2ca229c783a6d32ull, 0x982a14836694e074ull},
      {1003, 777, ScaleMode::Integer, 0x5f28cf057eb7e5b9ull, 0x74dc6d8505e34c24ull},
      {700, 450, ScaleMode::Integer, 0x92c1d2354ea84685ull, 0x4319961171d325c1ull},
      {320, 200, ScaleMode::Sharp, 0x007167982464da7cull, 0xcf41088bf1570095ull},
      {2560, 1440, ScaleMode::Sharp, 0x838a699cd465b6d7ull, 0x7116146f45bb30b4ull},
      // clang-format on
  };
  CrtScratch scratch;
  for (const Case& c : cases) {
    const CrtLayout layout = MakeCrtLayout(c.w, c.h, c.mode);
    const int pitch = c.w + 3;
    for (std::size_t k = 0; k < palettes.size(); ++k) {
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(c.h), 0x5A5A5A5Au);
      ASSERT_TRUE(CrtFrame(layout, screen, palettes[k], pixels, pitch, scratch));
      const std::uint64_t sum = test::Fnv1a64(
          {reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * sizeof(std::uint32_t)});
      EXPECT_EQ(sum, k == 0 ? c.ramp : c.colours) << c.w << " x " << c.h << " mode " << static_cast<int>(c.mode)
                                                 << " palette " << k;
    }
  }
}

}  // namespace
}  // namespace intro
