// Where the panel and the feedback line go for a window's size, and how
// their inks are blended into the window's pixels on the CPU.
#include "platform/overlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu_scaler.h"

namespace intro {
namespace {

OverlayImage Image(int width, int height, std::vector<OverlayInk> inks = {}) {
  OverlayImage image;
  image.width = width;
  image.height = height;
  image.inks = inks.empty() ? std::vector<OverlayInk>(static_cast<std::size_t>(width * height), OverlayInk::Box)
                            : std::move(inks);
  return image;
}

struct PlaceCase {
  const char* what;
  int out_w, out_h, image_w, image_h;
  OverlayPlace panel, feedback;
};

TEST(OverlayPlaces, InABarWhereOneIsWideEnoughElseOverThePictureCorner) {
  const PlaceCase cases[] = {
      // 960 x 720: the picture fills it (factor 3); half of that, rounded down.
      {"the default window", 960, 720, 150, 148, {8, 8, 1}, {8, 720 - 8 - 148, 1}},
      // Full HD: a 1440-wide picture (factor 4), bars of 240.
      {"a small image in the left bar", 1920, 1080, 100, 148, {8, 8, 2}, {8, 1080 - 8 - 296, 2}},
      {"a wide image over the picture", 1920, 1080, 150, 148, {248, 8, 2}, {248, 1080 - 8 - 296, 2}},
      // The pattern at 2x fits Full HD, not from the picture's corner: moved left.
      {"the pattern at 1920 x 1080", 1920, 1080, 928, 250, {1920 - 8 - 1856, 8, 2}, {1920 - 8 - 1856, 1080 - 8 - 500, 2}},
      // Too wide at 2x for the output: 1x.
      {"the pattern at 1600 x 1200", 1600, 1200, 928, 250, {8, 8, 1}, {8, 1200 - 8 - 250, 1}},
      // A tall window: the picture (factor 2) between bars of 240 above and below.
      {"a tall window's top bar", 640, 960, 100, 100, {8, 8, 1}, {8, 960 - 8 - 100, 1}},
      {"an image taller than the bars", 640, 960, 100, 300, {8, 248, 1}, {8, 960 - 240 - 8 - 300, 1}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PicturePlace p = PlacePicture(c.out_w, c.out_h, ScaleMode::Sharp);
    const OverlayImage image = Image(c.image_w, c.image_h);
    const OverlayPlace panel = PlacePanel(c.out_w, c.out_h, p.x, p.y, p.width, p.height, p.factor, image);
    const OverlayPlace feedback = PlaceFeedback(c.out_w, c.out_h, p.x, p.y, p.width, p.height, p.factor, image);
    EXPECT_EQ(panel.x, c.panel.x);
    EXPECT_EQ(panel.y, c.panel.y);
    EXPECT_EQ(panel.scale, c.panel.scale);
    EXPECT_EQ(feedback.x, c.feedback.x);
    EXPECT_EQ(feedback.y, c.feedback.y);
    EXPECT_EQ(feedback.scale, c.feedback.scale);
  }
  EXPECT_EQ(PlacePanel(960, 720, 0, 0, 960, 720, 3, OverlayImage{}).scale, 0) << "nothing to draw";
  EXPECT_EQ(PlacePanel(0, 0, 0, 0, 0, 0, 0, Image(2, 2)).scale, 0);
}

// A 2 x 2 image, each ink 2 x 2, half off the left edge and the bottom of a
// 5 x 4 output in a buffer 7 pixels wide: the padding and the pixels the
// image does not cover keep their values, a written pixel's top byte is 0.
TEST(BlendOverlay, ExactBlendsClippedToTheOutput) {
  constexpr int kOutW = 5, kOutH = 4, kPitch = 7;
  constexpr std::uint32_t kPicture = 0xAA405060u;  // the top byte is not the picture's
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPitch * kOutH), kPicture);
  const OverlayImage image =
      Image(2, 2, {OverlayInk::Text, OverlayInk::None, OverlayInk::Box, OverlayInk::Bar});
  BlendOverlay(image, OverlayPlace{-1, 1, 2}, pixels, kOutW, kOutH, kPitch);
  // Box: the picture at half, each channel rounded down; Mark blended.
  const std::uint32_t box = 0x20 << 16 | 0x28 << 8 | 0x30;
  const std::uint32_t text = ColourOf(OverlayInk::Text).rgb, bar = ColourOf(OverlayInk::Bar).rgb;
  const std::uint32_t P = kPicture;
  const std::vector<std::uint32_t> want = {
      P,    P,   P,   P, P, P, P,  //
      text, P,   P,   P, P, P, P,  // x = 0 is the Text ink's right half; None leaves 1 and 2
      text, P,   P,   P, P, P, P,  //
      box,  bar, bar, P, P, P, P,  // the last row shows; the one below is cut off
  };
  EXPECT_EQ(pixels, want);

  // Too small a buffer, or a pitch below the width: nothing is written.
  std::vector<std::uint32_t> small(10, kPicture);
  BlendOverlay(image, OverlayPlace{0, 0, 1}, small, kOutW, kOutH, kPitch);
  EXPECT_EQ(small, std::vector<std::uint32_t>(10, kPicture));
  BlendOverlay(image, OverlayPlace{0, 0, 1}, pixels, kOutW, kOutH, 4);
  EXPECT_EQ(pixels, want);
}

// A coloured translucent ink: each channel c * a + p * (256 - a), rounded.
TEST(BlendOverlay, TheMarkedRowsBandBlendsEachChannel) {
  std::vector<std::uint32_t> pixel = {0xFF102030u};
  BlendOverlay(Image(1, 1, {OverlayInk::Mark}), OverlayPlace{0, 0, 1}, pixel, 1, 1, 1);
  const InkColour mark = ColourOf(OverlayInk::Mark);
  const auto mix = [&](std::uint32_t shift, std::uint32_t p) {
    return ((mark.rgb >> shift & 0xFFu) * mark.alpha + p * (256 - mark.alpha) + 128) >> 8 << shift;
  };
  EXPECT_EQ(pixel[0], mix(16, 0x10) | mix(8, 0x20) | mix(0, 0x30));
}

// The window's blender keeps what it made of each row: after one image, the
// next (a row changed, the same rows moved down, a new scale) blends as a
// fresh blend does.
TEST(OverlayBlender, RowsKeptFromTheImageBeforeNeverShowStale) {
  constexpr int kW = 40, kH = 30;
  const auto picture = [] {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(kW * kH));
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    return p;
  };
  const auto image = [](int rows, int changed) {
    OverlayImage im = Image(9, rows);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 9; ++x) {
        OverlayInk& ink = im.inks[static_cast<std::size_t>(y * 9 + x)];
        if ((x + y) % 3 == 0) ink = OverlayInk::Text;
        if (y == 2) ink = x < 4 ? OverlayInk::Mark : OverlayInk::Dim;
        if (y == changed && x == 5) ink = OverlayInk::None;
      }
    return im;
  };
  OverlayBlender blender;
  const struct {
    OverlayImage image;
    OverlayPlace place;
  } steps[] = {
      {image(6, -1), {3, 2, 2}},   {image(6, 4), {3, 2, 2}},  {image(6, 4), {3, 2, 2}},
      {image(8, 4), {3, 2, 2}},    {image(8, 1), {-5, 1, 3}}, {image(3, -1), {30, 25, 2}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    std::vector<std::uint32_t> kept = picture(), fresh = picture();
    blender.Blend(steps[i].image, steps[i].place, kept, kW, kH, kW);
    BlendOverlay(steps[i].image, steps[i].place, fresh, kW, kH, kW);
    EXPECT_EQ(kept, fresh) << "step " << i;
    EXPECT_NE(kept, picture()) << "step " << i;
  }
}

TEST(OverlayArgb, OpacityInTheTopByte) {
  const OverlayImage image = Image(3, 1, {OverlayInk::None, OverlayInk::Text, OverlayInk::Box});
  std::vector<std::uint32_t> argb(3, 0x12345678u);
  OverlayArgb(image, argb);
  EXPECT_EQ(argb, (std::vector<std::uint32_t>{0x00000000u, 0xFFFFFFFFu, (128u * 255u + 128u) / 256u << 24}));
}

}  // namespace
}  // namespace intro
