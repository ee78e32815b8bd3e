// The present path: a screen transition is two presented frames, and what
// the show's watcher says after a present decides whether the show goes on.
#include "show/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gfx/page.h"
#include "show/state.h"
#include "support/scripted_platform.h"
#include "support/checksum.h"

namespace intro {
namespace {

// The blur as a reader of the screen sees it: from offset 320 to 63679 in
// order, each pixel the quarter of its four neighbours' sum, truncated, the
// left one (and the one above) already blurred.
std::vector<std::uint8_t> PlainBlur(std::vector<std::uint8_t> t) {
  for (std::size_t o = 320; o <= 63679; ++o)
    t[o] = static_cast<std::uint8_t>((t[o - 1] + t[o + 1] + t[o - 320] + t[o + 320]) / 4);
  return t;
}

// A picture the stripes cannot draw (they stay below 200), each row its own value.
std::uint8_t Old(std::size_t o) { return static_cast<std::uint8_t>(200 + (o / 320) % 50); }

TEST(ScreenTransitionTest, PresentsStripesThenTheBlur) {
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  auto s = std::make_unique<State>();
  s->platform = &platform;
  s->RandomState = {0x0102, 0x0304};
  for (std::size_t o = 0; o < kPageBytes; ++o) s->Screen[o] = Old(o);
  std::vector<std::vector<std::uint8_t>> frames;
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette&,
                              FrameSource) {
    frames.emplace_back(screen.begin(), screen.end());
  });

  ScreenTransition(*s);
  EXPECT_EQ(platform.labels(),
            (std::vector<FrameSource>{FrameSource::TransitionStripes, FrameSource::TransitionBlur}));
  EXPECT_EQ(clock.frames, 2);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<std::uint8_t>& stripes = frames[0];

  // The stripes: columns 10 to 309 of every row, mirrored about the middle,
  // two rows high; the ten columns at either edge keep the old picture.
  for (std::size_t y = 0; y < 200; ++y)
    for (std::size_t x = 0; x < 320; ++x) {
      const std::size_t o = 320 * y + x;
      if (x < 10 || x >= 310) {
        ASSERT_EQ(stripes[o], Old(o)) << x << "," << y;
      } else {
        ASSERT_LT(stripes[o], 200) << x << "," << y;
        ASSERT_EQ(stripes[o], stripes[320 * y + 319 - x]) << x << "," << y;
        if (y % 2 == 1) {
          ASSERT_EQ(stripes[o], stripes[o - 320]) << x << "," << y;
        }
      }
    }
  // Which stripes the seed draws: pinned, as the whole show's golden list
  // pins them in context.
  EXPECT_EQ(test::Hex16(test::Fnv1a64(stripes)), "fdc1d3067c9c8b39");
  EXPECT_EQ(s->RandomState.s0, 35789) << "one draw a column step, 15000 in all";
  EXPECT_EQ(s->RandomState.s1, 10919);

  // Then the blur of that, which leaves rows 0 and 199 as they were.
  EXPECT_EQ(frames[1], PlainBlur(stripes));
  EXPECT_EQ(std::vector<std::uint8_t>(s->Screen.begin(), s->Screen.end()), frames[1]);
  EXPECT_TRUE(std::equal(stripes.begin(), stripes.begin() + 320, frames[1].begin()));
  EXPECT_TRUE(std::equal(stripes.end() - 320, stripes.end(), frames[1].end() - 320));
}

TEST(PresentTest, TheWatcherSeesEachFrameAfterThePlatformAndCanStopTheShow) {
  VirtualClock clock;
  ScriptedPlatform platform(clock);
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
  ScriptedPlatform platform(clock);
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
