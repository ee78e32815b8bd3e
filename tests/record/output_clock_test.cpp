/*
 * Checks the arithmetic that ties a recording's output frames to the show's 70 frames a second and
 * the soundtrack's 48000 samples a second. Rates are parsed from text into exact fractions, and a
 * clock built on such a fraction is then asked in both directions: from a frame number to show
 * frame and sample, and from a show time back to frame numbers.
 */
#include "record/output_clock.h"

#include <gtest/gtest.h>

namespace intro {
namespace {

TEST(FrameRate, IsAPositiveDecimalUpTo1000InLowestTerms) {
  struct Case {
    const char* text;
    std::int64_t num, den;
  };
  // The fraction is reduced: 23.976 is 23976/1000, and dividing both by 8 gives 2997/125.
  for (const Case c : {Case{"70", 70, 1}, Case{"29.97", 2997, 100}, Case{"23.976", 2997, 125},
                       Case{"0.5", 1, 2}, Case{"1000", 1000, 1}, Case{"1000.000", 1000, 1},
                       Case{"60.0", 60, 1}, Case{"0.000001", 1, 1000000}}) {
    const std::optional<FrameRate> r = ParseFrameRate(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->num, c.num) << c.text;
    EXPECT_EQ(r->den, c.den) << c.text;
  }
  // 1000.000001 is just past the upper limit, while 29.9700001 is in range but has a seventh
  // decimal; six are accepted, as 0.000001 shows.
  for (const char* text : {"0", "0.0", "1001", "1000.000001", "-1", "abc", "1e2", "", "30/1",
                           "29.9700001"})
    EXPECT_FALSE(ParseFrameRate(text)) << text;
}

TEST(OutputClock, MapsOutputFramesToShowFramesAndSamples) {
  struct Case {
    const char* fps;
    std::int64_t k;
    std::int64_t show_frame;  // max(1, floor(70k/N))
    std::int64_t ready_at;    // the first show frame j with k/N <= j/70
    std::int64_t sample;      // round(48000 k / N)
  };
  const Case cases[] = {
      {"70", 1, 1, 1, 686},          {"70", 4363, 4363, 4363, 2991771},
      {"60", 1, 1, 2, 800},          {"60", 6, 7, 7, 4800},
      {"60", 7, 8, 9, 5600},         {"140", 1, 1, 1, 343},
      {"140", 3, 1, 2, 1029},        {"7", 1, 10, 10, 6857},
      // 29.97: 70 * 2997000 / 2997 frames after 100000 s and no drift.
      {"29.97", 2997, 7000, 7000, 4800000},
      {"29.97", 2997000, 7000000, 7000000, 4800000000},
      {"29.97", 1, 2, 3, 1602},      {"0.5", 1, 140, 140, 96000},
      {"1000", 1, 1, 1, 48},         {"1000", 15, 1, 2, 720},
  };
  for (const Case& c : cases) {
    const OutputClock clock(*ParseFrameRate(c.fps));
    SCOPED_TRACE(std::string(c.fps) + " fps, frame " + std::to_string(c.k));
    EXPECT_EQ(clock.ShowFrameOf(c.k), c.show_frame);
    // The two calls pin the exact boundary. At 60 fps frame 7 falls at show frame 8.17, so it
    // shows frame 8 but is ready only once frame 9 is reached.
    EXPECT_TRUE(clock.ReadyAt(c.k, c.ready_at));
    EXPECT_FALSE(clock.ReadyAt(c.k, c.ready_at - 1));
    EXPECT_EQ(clock.SampleAt(c.k), c.sample);
  }
  EXPECT_EQ(OutputClock(*ParseFrameRate("60")).SampleAt(0), 0);
  EXPECT_EQ(OutputClock(*ParseFrameRate("0.000001")).SampleAt(1), 48000000000);
  EXPECT_EQ(OutputClock(FrameRate{256, 1}).SampleAt(1), 188) << "48000 / 256 = 187.5: halves round up";
  EXPECT_DOUBLE_EQ(OutputClock(*ParseFrameRate("29.97")).Seconds(2997), 100.0);
}

TEST(OutputClock, FindsTheFramesOfAStretchOfShowTime) {
  struct Case {
    const char* fps;
    const char* t;
    // Output frames count from 1, so a last_before of 0 means no frame, while on_screen_at never
    // falls below 1. At 29.97 fps, 1:00 is frame 1798.2, giving 1799, 1798 and 1798; on an exact
    // hit such as 70 fps at 1 s, last_before is one less than the other two.
    std::int64_t first_at_or_after, last_before, on_screen_at;
  };
  const Case cases[] = {
      {"70", "0", 1, 0, 1},           {"70", "1", 70, 69, 70},     {"70", "1.001", 71, 70, 70},
      {"70", "0.005", 1, 0, 1},       {"70", "20.005", 1401, 1400, 1400},
      {"60", "0.3", 18, 17, 18},      {"60", "1.1", 66, 65, 66},   {"29.97", "10", 300, 299, 299},
      {"29.97", "1:00", 1799, 1798, 1798}, {"0.5", "3", 2, 1, 1},  {"1000", "0:00.0015", 2, 1, 1},
  };
  for (const Case& c : cases) {
    const OutputClock clock(*ParseFrameRate(c.fps));
    SCOPED_TRACE(std::string(c.fps) + " fps at " + c.t);
    EXPECT_EQ(clock.FirstAtOrAfter(*ParseShowTime(c.t)), c.first_at_or_after);
    EXPECT_EQ(clock.LastBefore(*ParseShowTime(c.t)), c.last_before);
    EXPECT_EQ(clock.OnScreenAt(*ParseShowTime(c.t)), c.on_screen_at);
  }
}

}  // namespace
}  // namespace intro
