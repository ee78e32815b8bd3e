/*
 * Checks show times from typed text to the frame on screen. Parsing gives a fraction of a second,
 * which is then compared, formatted or floored to a frame at 70 a second, with cases set right at
 * the boundaries. A point of the show is either such a time or a scene's name.
 */
#include "show/show_time.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace intro {
namespace {

TEST(ShowTime, ParsesSecondsAndMinutesExactly) {
  struct Case {
    const char* text;
    std::int64_t num, den;
  };
  // The fraction is not reduced: den is ten to the number of decimals typed, and minutes fold into
  // num, so 1:02.25 is 62.25 * 100 = 6225 over 100.
  const Case good[] = {
      {"12", 12, 1},          {"12.5", 125, 10},      {"0.25", 25, 100},
      {".5", 5, 10},          {"0", 0, 1},            {"62.329", 62329, 1000},
      {"1:02.25", 6225, 100}, {"0:05", 5, 1},         {"10:00", 600, 1},
      {"0:59.999999", 59999999, 1000000},             {"123:45.6", 74256, 10},
  };
  for (const Case& c : good) {
    const std::optional<ShowTime> t = ParseShowTime(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->num, c.num) << c.text;
    EXPECT_EQ(t->den, c.den) << c.text;
  }
  EXPECT_DOUBLE_EQ(ParseShowTime("1:02.25")->seconds(), 62.25);
  // After a colon the seconds need two digits and stay below 60. Seven decimals or ten whole
  // digits are refused; six and nine still parse, as the largest frame case shows.
  const char* const bad[] = {"",     "-1",     "+1",    "1e2",       "12.",      ".",
                             "1:5",  "1:60",   "1:5.5", ":05",       "1:02:03",  "1:02.",
                             " 5",   "5 ",     "1,5",   "0.1234567", "nan",      "inf",
                             "title", "1234567890", "1:02x"};
  for (const char* text : bad) EXPECT_FALSE(ParseShowTime(text)) << "'" << text << "'";
}

TEST(ShowTime, ComparesExactlyAndFormatsForMessages) {
  EXPECT_TRUE(Earlier(*ParseShowTime("59.99"), *ParseShowTime("1:00")));
  // 60/1 and 60000/1000 are one time, so neither is earlier; the fields alone cannot tell that.
  EXPECT_FALSE(Earlier(*ParseShowTime("1:00"), *ParseShowTime("60.000")));
  EXPECT_FALSE(Earlier(*ParseShowTime("60.000001"), *ParseShowTime("60")));
  // 4363 frames at 70 a second, and the rounding into the next minute.
  EXPECT_EQ(FormatShowTime(4363 / 70.0), "1:02.329");
  // Rounding to milliseconds must come before the split into minutes, or this would read 0:60.000.
  EXPECT_EQ(FormatShowTime(59.9996), "1:00.000");
  EXPECT_EQ(FormatShowTime(0), "0:00.000");
  EXPECT_EQ(FormatShowTime(-2), "0:00.000");
}

// Times against times exactly, scenes in the order they play; a time and a
// scene have no order until the show has played.
TEST(ShowTime, PointsOfTheShowInOrder) {
  struct Case {
    const char* a;
    const char* b;
    // No value means the two cannot be ordered; equal points give false instead.
    std::optional<bool> before;
  };
  const Case cases[] = {
      {"59.99", "1:00", true}, {"1:00", "60", false},      {"61", "1:00", false},
      {"ring", "landscape", true}, {"plasma", "tunnel", false}, {"title", "title", false},
      {"ring", "10", std::nullopt}, {"0", "title", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ShowPoint> a = ParseShowPoint(c.a), b = ParseShowPoint(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Before(*a, *b), c.before) << c.a << " " << c.b;
    EXPECT_EQ(a->text, c.a);
  }
}

TEST(ShowTime, ScenesByName) {
  const std::pair<const char*, ShowScene> scenes[] = {
      {"title", ShowScene::Title},   {"ring", ShowScene::Ring},     {"landscape", ShowScene::Landscape},
      {"tunnel", ShowScene::Tunnel}, {"plasma", ShowScene::Plasma},
  };
  for (const auto& [name, scene] : scenes) {
    EXPECT_EQ(ParseShowScene(name), scene) << name;
    EXPECT_STREQ(ShowSceneName(scene), name);
    const std::optional<ShowPoint> p = ParseShowPoint(name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->scene, scene);
  }
  EXPECT_FALSE(ParseShowScene("Title"));
  // None cannot be typed: it marks a point that is a time, like 1:30 below.
  EXPECT_FALSE(ParseShowScene("none"));
  EXPECT_FALSE(ParseShowPoint(""));
  const std::optional<ShowPoint> t = ParseShowPoint("1:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->scene, ShowScene::None);
  EXPECT_DOUBLE_EQ(t->seconds(), 90);
}

}  // namespace
}  // namespace intro

namespace intro {
namespace {

// A time names the frame on screen then: h hundredths is frame
// max(1, floor(7 h / 10)) for every h of an hour and a half, and finer
// fractions by the same floor.
TEST(ShowTime, ATimeNamesTheFrameOnScreenThen) {
  for (std::int64_t h = 0; h <= 90 * 60 * 100; ++h) {
    // h / 100 seconds times 70 is 7h / 10, so h = 143 gives frame 100. Frames count from 1, so h =
    // 0 gives 1.
    const std::int64_t want = std::max<std::int64_t>(1, 7 * h / 10);
    ASSERT_EQ(FrameOnScreenAt(ShowTime{h, 100}), want) << h << " hundredths";
  }
  struct Case {
    const char* text;
    std::int64_t frame;
  };
  // A millionth of a second decides here: 0.028571 * 70 = 1.99997 is frame 1, 0.028572 * 70 =
  // 2.00004 is frame 2.
  for (const Case& c : {Case{"0", 1}, Case{"0.014285", 1}, Case{"0.014286", 1}, Case{"0.028571", 1},
                        Case{"0.028572", 2}, Case{"20", 1400}, Case{"20.014", 1400}, Case{"20.015", 1401},
                        Case{"1:02.757", 4392}, Case{"999999999.999999", 69999999999}}) {
    EXPECT_EQ(FrameOnScreenAt(*ParseShowTime(c.text)), c.frame) << c.text;
  }
}

}  // namespace
}  // namespace intro
