// The present path: a screen transition is two presented frames, and what
// the show's watcher says after a present decides whether the show goes on.
#include "show/present.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/page.h"
#include "gfx/stripes.h"
#include "show/state.h"
#include "platform/null_platform.h"

namespace intro {
namespace {

TEST(ScreenTransitionTest, PresentsStripesThenTheBlur) {
  VirtualClock clock;
  NullPlatform platform(clock);
  auto s = std::make_unique<State>();
  s->platform = &platform;
  s->RandomState = {0x0102, 0x0304};
  for (std::size_t o = 0; o < kPageBytes; ++o) s->Screen[o] = static_cast<std::uint8_t>(o / 320);
  std::vector<std::vector<std::uint8_t>> frames;
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette&,
                              FrameSource) {
    frames.emplace_back(screen.begin(), screen.end());
  });

  std::vector<std::uint8_t> expected(s->Screen.begin(), s->Screen.end());
  RandomState random = s->RandomState;
  DrawStripes(expected, 10, StripeRule::Offset, StripeMode::Store, 0, random);
  const std::vector<std::uint8_t> stripes = expected;
  BlurPage(expected, 320, 63679);

  ScreenTransition(*s);
  EXPECT_EQ(platform.labels(),
            (std::vector<FrameSource>{FrameSource::TransitionStripes, FrameSource::TransitionBlur}));
  EXPECT_EQ(clock.frames, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], stripes);
  EXPECT_EQ(frames[1], expected);
  EXPECT_EQ(std::vector<std::uint8_t>(s->Screen.begin(), s->Screen.end()), expected);
  EXPECT_EQ(s->RandomState.s0, random.s0);
  EXPECT_EQ(s->RandomState.s1, random.s1);

  // Rows 0 and 199 keep the stripes and their old edge columns.
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(frames[1][x], stripes[x]);
    EXPECT_EQ(frames[1][320 * 199 + x], stripes[320 * 199 + x]);
  }
  EXPECT_EQ(frames[1][0], 0);           // row 0's old picture, column 0
  EXPECT_EQ(frames[1][320 * 199], 199);  // row 199's old picture, column 0
}

TEST(PresentTest, TheWatcherSeesEachFrameAfterThePlatformAndCanStopTheShow) {
  VirtualClock clock;
  NullPlatform platform(clock);
  auto s = std::make_unique<State>();
  s->platform = &platform;
  SetPaletteEntry(s->dac, 5, 1, 2, 3);
  std::vector<std::int64_t> seen_at;
  s->after_present = [&](const PresentedFrame& frame) {
    seen_at.push_back(clock.frames);
    EXPECT_EQ(frame.screen.data(), s->Screen.data());
    EXPECT_EQ(frame.palette[5], (std::array<std::uint8_t, 3>{1, 2, 3}));
    return frame.source != FrameSource::TransitionBlur;
  };
  EXPECT_THROW(ScreenTransition(*s), ShowInterrupted);
  EXPECT_EQ(seen_at, (std::vector<std::int64_t>{1, 2})) << "after the platform's present";
}

// The platform keeps no palette of its own: each frame brings the one the
// show holds at its present.
TEST(PresentTest, ThePlatformGetsEachFrameWithThePaletteItWasPresentedWith) {
  VirtualClock clock;
  NullPlatform platform(clock);
  auto s = std::make_unique<State>();
  s->platform = &platform;
  std::vector<DacPalette> seen;
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes>, const DacPalette& palette,
                              FrameSource) { seen.push_back(palette); });
  SetVideoMode(*s, 0x13);  // the mode frame: black
  SetPaletteRamp(*s);
  PresentScreen(*s, FrameSource::Title);
  SetPaletteEntry(s->dac, 200, 70, 1, 2);  // the DAC keeps 6 bits: 70 is 6
  PresentScreen(*s, FrameSource::Title);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], DacPalette{});
  EXPECT_EQ(seen[1], RampPalette());
  DacPalette changed = RampPalette();
  changed[200] = {6, 1, 2};
  EXPECT_EQ(seen[2], changed);
}

}  // namespace
}  // namespace intro
