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
      // 960 x 720: the picture fills it (factor 3); half of that, rounded up.
      {"the default window", 960, 720, 150, 148, {8, 8, 2}, {8, 720 - 8 - 296, 2}},
      // Full HD: a 1440-wide picture (factor 4), bars of 240.
      {"a small image in the left bar", 1920, 1080, 100, 148, {8, 8, 2}, {8, 1080 - 8 - 296, 2}},
      {"a wide image over the picture", 1920, 1080, 150, 148, {248, 8, 2}, {248, 1080 - 8 - 296, 2}},
      // Too wide at 2x for the output: 1x.
      {"the pattern at 960", 960, 720, 928, 250, {8, 8, 1}, {8, 720 - 8 - 250, 1}},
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
  // Box: black over the picture at 168/256, each channel rounded.
  const auto boxed = [](std::uint32_t c) { return (c * (256 - 168) + 128) >> 8; };
  const std::uint32_t box = boxed(0x40) << 16 | boxed(0x50) << 8 | boxed(0x60);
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

TEST(OverlayArgb, OpacityInTheTopByte) {
  const OverlayImage image = Image(3, 1, {OverlayInk::None, OverlayInk::Text, OverlayInk::Box});
  std::vector<std::uint32_t> argb(3, 0x12345678u);
  OverlayArgb(image, argb);
  EXPECT_EQ(argb, (std::vector<std::uint32_t>{0x00000000u, 0xFFFFFFFFu, (168u * 255u + 128u) / 256u << 24}));
}

}  // namespace
}  // namespace intro
