#include "platform/input_pacing.h"

#include <gtest/gtest.h>

namespace intro {
namespace {

TEST(EscapeTracker, MostRecentKeyEventDecides) {
  EscapeTracker t;
  EXPECT_FALSE(t.held());
  t.KeyDown(true);
  EXPECT_TRUE(t.held());
  t.KeyDown(true);  // key repeat
  EXPECT_TRUE(t.held());
  t.KeyUp();
  EXPECT_FALSE(t.held()) << "released";
  t.KeyDown(true);
  t.KeyDown(false);
  EXPECT_FALSE(t.held()) << "another key pressed while ESC is held";
  t.KeyDown(true);
  t.KeyUp();  // another key's release
  EXPECT_FALSE(t.held());
  t.KeyDown(true);
  t.FocusLost();
  EXPECT_FALSE(t.held());
}

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, OnePresentPerTick) {
  const Clock::time_point t0{};
  FramePacer p(10ms, t0);
  EXPECT_EQ(p.BeforePresent(t0), t0 + 10ms);
  EXPECT_EQ(p.BeforePresent(t0 + 10ms), t0 + 20ms);
  // Work that took part of a tick is not added on top.
  EXPECT_EQ(p.BeforePresent(t0 + 25ms), t0 + 30ms);
}

// A picture ahead of the sound by two frames or more waits an eighth of a
// tick longer at each present, one behind by as much comes that much sooner;
// within a frame, or unpaced, nothing moves.
TEST(FramePacer, ThePresentsKeepToTheSound) {
  const struct {
    std::int64_t sync;
    Clock::duration period, shift;
  } cases[] = {{0, 14ms, 0ms},     {1, 14ms, 0ms},  {-1, 14ms, 0ms},  {-2, 14ms, 1750us},
               {-700, 14ms, 1750us}, {2, 14ms, -1750us}, {9, 14ms, -1750us},
               // --fps 0, --fps 30, --fps 200: not the show's rate
               {-5, 0ms, 0ms}, {-5, 33ms, 0ms}, {5, 5ms, 0ms}};
  for (const auto& c : cases) EXPECT_EQ(SyncShift(c.sync, c.period), c.shift) << c.sync;
  const Clock::time_point t0{};
  FramePacer p(16ms, t0);
  EXPECT_EQ(p.BeforePresent(t0), t0 + 16ms);
  p.Shift(2ms);
  EXPECT_EQ(p.BeforePresent(t0 + 16ms), t0 + 34ms);
  p.Shift(-2ms);
  EXPECT_EQ(p.BeforePresent(t0 + 34ms), t0 + 48ms);
}

TEST(FramePacer, RetraceAndItsPresentTakeOneTick) {
  const Clock::time_point t0{};
  FramePacer p(10ms, t0);
  EXPECT_EQ(p.BeforeRetrace(t0 + 1ms), t0 + 10ms);
  EXPECT_EQ(p.BeforePresent(t0 + 10ms), t0 + 10ms) << "no second wait";
  EXPECT_EQ(p.BeforeRetrace(t0 + 12ms), t0 + 20ms);
  EXPECT_EQ(p.BeforePresent(t0 + 20ms), t0 + 20ms);
  EXPECT_EQ(p.BeforePresent(t0 + 20ms), t0 + 30ms) << "the next plain present waits again";
}

TEST(FramePacer, FallingBehindRestartsTheTicks) {
  const Clock::time_point t0{};
  FramePacer p(10ms, t0);
  EXPECT_EQ(p.BeforePresent(t0 + 100ms), t0 + 100ms);
  EXPECT_EQ(p.BeforePresent(t0 + 100ms), t0 + 110ms) << "no burst of catch-up frames";
  EXPECT_EQ(p.late(), 1);
  // Part of a tick behind is not late; more than one is, retrace or present.
  EXPECT_EQ(p.BeforePresent(t0 + 125ms), t0 + 125ms);
  EXPECT_EQ(p.late(), 1);
  EXPECT_EQ(p.BeforeRetrace(t0 + 160ms), t0 + 160ms);
  EXPECT_EQ(p.BeforePresent(t0 + 160ms), t0 + 160ms);
  EXPECT_EQ(p.late(), 2);
}

TEST(PresentMeter, PresentsOfTheLastSecond) {
  const Clock::time_point t0{};
  PresentMeter m;
  EXPECT_EQ(m.Rate(t0), 0);
  m.Presented(t0);
  EXPECT_EQ(m.Rate(t0), 0) << "one present is no rate";
  // 50 a second for two seconds, then 100 a second for half a second: the
  // last second holds 25 presents at 50 and 50 at 100.
  for (int i = 1; i <= 100; ++i) m.Presented(t0 + i * 20ms);
  EXPECT_NEAR(m.Rate(t0 + 2000ms), 50.0, 1e-9);
  for (int i = 1; i <= 50; ++i) m.Presented(t0 + 2000ms + i * 10ms);
  EXPECT_NEAR(m.Rate(t0 + 2500ms), 75.0 / 1.0, 1e-9);
  // Nothing presented for a while: the last two presents still tell a rate.
  EXPECT_NEAR(m.Rate(t0 + 9000ms), 100.0, 1e-9);
}

TEST(FramePacer, ZeroPeriodNeverWaits) {
  const Clock::time_point t0{};
  FramePacer p(Clock::duration::zero(), t0);
  EXPECT_EQ(p.BeforePresent(t0 + 5ms), t0 + 5ms);
  EXPECT_EQ(p.BeforeRetrace(t0 + 6ms), t0 + 6ms);
  EXPECT_EQ(p.BeforePresent(t0 + 6ms), t0 + 6ms);
}

}  // namespace
}  // namespace intro
