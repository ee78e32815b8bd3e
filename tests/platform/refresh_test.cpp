// The show's frames on displays of other rates, on a simulated vsync clock:
// the frame each refresh shows never goes back, skipped frames come at
// evenly spaced points, and held frames stay one or two refreshes evenly.
#include "platform/refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace intro {
namespace {

constexpr double kShowHz = 70.086;

struct Shown {
  std::vector<std::int64_t> at_refresh;  // the frame each refresh shows
  std::vector<std::int64_t> skipped;     // frames no refresh shows
};

// `seconds` of the show's frames at kShowHz (each up to `jitter` seconds
// late, as a loaded machine makes them) on a display of `hz` whose refreshes
// begin at `phase`: what every refresh shows.
Shown Simulate(int hz, double phase, double seconds, double jitter = 0) {
  RefreshPicker picker(hz);
  picker.Anchor(phase);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> late(0, jitter);
  const auto frames = static_cast<std::int64_t>(seconds * kShowHz);
  std::vector<double> times;
  for (std::int64_t n = 0; n <= frames; ++n) times.push_back(static_cast<double>(n) / kShowHz + late(random));
  Shown s;
  std::map<double, std::int64_t> drawn;  // refresh time -> frame
  for (std::int64_t n = 0; n < frames; ++n) {
    const double r = picker.RefreshFor(times[static_cast<std::size_t>(n)], times[static_cast<std::size_t>(n) + 1]);
    if (r < 0) {
      s.skipped.push_back(n);
      continue;
    }
    EXPECT_GE(r, times[static_cast<std::size_t>(n)]) << "shown before its time";
    EXPECT_TRUE(drawn.emplace(r, n).second) << "two frames at one refresh";
  }
  // Every refresh from the first drawn one on shows the latest frame drawn
  // at or before it.
  const double period = 1.0 / hz;
  std::int64_t latest = -1;
  auto next = drawn.begin();
  for (double r = drawn.begin()->first; r < seconds - 2 * period; r += period) {
    while (next != drawn.end() && next->first <= r + 1e-9) latest = (next++)->second;
    s.at_refresh.push_back(latest);
  }
  return s;
}

// The refreshes each frame stays on screen (skipped frames apart).
std::vector<int> Holds(const Shown& s) {
  std::vector<int> holds;
  for (std::size_t i = 1, run = 1; i < s.at_refresh.size(); ++i) {
    if (s.at_refresh[i] == s.at_refresh[i - 1]) {
      ++run;
    } else {
      holds.push_back(static_cast<int>(run));
      run = 1;
    }
  }
  return holds;
}

void ExpectNeverBack(const Shown& s, int hz) {
  for (std::size_t i = 1; i < s.at_refresh.size(); ++i)
    ASSERT_GE(s.at_refresh[i], s.at_refresh[i - 1]) << hz << " Hz, refresh " << i;
}

TEST(Refresh, SixtyHertzSkipsOneFrameInSevenEvenly) {
  for (const double phase : {0.0, 0.003, 0.0161}) {
    const Shown s = Simulate(60, phase, 20);
    ExpectNeverBack(s, 60);
    // 70.086 - 60 frames a second are never shown.
    EXPECT_NEAR(static_cast<double>(s.skipped.size()) / 20, kShowHz - 60, 0.2);
    // Between two skipped frames, 6 or 7 shown ones: the gaps differ by at
    // most one refresh.
    std::set<std::int64_t> gaps;
    for (std::size_t i = 1; i < s.skipped.size(); ++i) gaps.insert(s.skipped[i] - s.skipped[i - 1]);
    ASSERT_FALSE(gaps.empty());
    EXPECT_LE(*gaps.rbegin() - *gaps.begin(), 1) << "phase " << phase;
    // Every shown frame stays one refresh, and each refresh shows a new one.
    for (const int h : Holds(s)) ASSERT_EQ(h, 1);
  }
}

TEST(Refresh, FasterDisplaysHoldEachFrameEvenly) {
  const struct { int hz; int shortest, longest; } cases[] = {
      {120, 1, 2}, {144, 2, 3}, {140, 1, 2}};
  for (const auto& c : cases) {
    const Shown s = Simulate(c.hz, 0.001, 20);
    ExpectNeverBack(s, c.hz);
    EXPECT_TRUE(s.skipped.empty()) << c.hz << " Hz skipped " << s.skipped.size();
    const std::vector<int> holds = Holds(s);
    const auto [lo, hi] = std::minmax_element(holds.begin(), holds.end());
    EXPECT_EQ(*lo, c.shortest) << c.hz;
    EXPECT_EQ(*hi, c.longest) << c.hz;
    // The held refreshes add up to the display's rate over the show's.
    double sum = 0;
    for (const int h : holds) sum += h;
    EXPECT_NEAR(sum / static_cast<double>(holds.size()), c.hz / kShowHz, 0.01) << c.hz;
  }
  // At 140 Hz nearly every frame stays two refreshes.
  const std::vector<int> holds = Holds(Simulate(140, 0.001, 20));
  EXPECT_GT(std::count(holds.begin(), holds.end(), 2), static_cast<long>(holds.size()) * 99 / 100);
}

TEST(Refresh, SeventyHertzAndVariableShowEachFrameOnce) {
  const Shown s = Simulate(70, 0.002, 20);
  ExpectNeverBack(s, 70);
  for (const int h : Holds(s)) ASSERT_EQ(h, 1);
  EXPECT_LE(s.skipped.size(), 2u) << "0.086 frames a second more than the display shows";
  for (const int hz : {0, kVariableRefresh}) {
    RefreshPicker picker(hz);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(picker.RefreshFor(n / kShowHz, (n + 1) / kShowHz), n / kShowHz);
  }
}

// Frames made late by a busy machine still never go back, and none is shown
// before its time (the simulation checks each).
TEST(Refresh, LateFramesNeverGoBack) {
  for (const int hz : {60, 75, 120, 144}) ExpectNeverBack(Simulate(hz, 0.004, 10, 0.012), hz);
}

// A show that does not pace (--fps 0) has one frame shown per refresh: the
// first after each refresh, at once.
TEST(Refresh, UnpacedFramesOnePerRefresh) {
  RefreshPicker picker(60);
  picker.Anchor(0);
  int shown = 0;
  for (int n = 0; n < 6000; ++n) {
    const double t = n * 0.0002;  // 5000 frames a second
    if (picker.RefreshFor(t, t) >= 0) ++shown;
  }
  EXPECT_EQ(shown, 72);  // refreshes 0 to 71 in 1.2 s
}

TEST(Refresh, NextRefresh) {
  RefreshPicker picker(100);
  picker.Anchor(0.5);
  EXPECT_DOUBLE_EQ(picker.NextRefresh(0.5), 0.5);
  EXPECT_DOUBLE_EQ(picker.NextRefresh(0.505), 0.51);
  EXPECT_DOUBLE_EQ(picker.NextRefresh(0.49), 0.49);
  EXPECT_EQ(RefreshPicker(0).NextRefresh(3.25), 3.25);
}

}  // namespace
}  // namespace intro
