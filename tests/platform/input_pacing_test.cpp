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
