/*
 * Pins down which texts are accepted as a point in the show and what they turn into. Times and
 * scene names are first tested through their own parsers, then ParseShowPoint is shown to take
 * either kind. Rejected text gives a result that tests false.
 */
#include "main/show_time.h"

#include <gtest/gtest.h>

namespace intro {
namespace {

TEST(ShowTime, SecondsAndMinutes) {
  // Minutes count 60 each, so 1:05.25 is 60 + 5.25. Without a colon the seconds may pass 59, as in
  // 90.
  const std::pair<const char*, double> good[] = {
      {"0", 0},          {"12", 12},        {"12.5", 12.5},     {"0.25", 0.25},  {"90", 90},
      {"1:05", 65},      {"1:05.25", 65.25}, {"0:59.99", 59.99}, {"10:00", 600}, {"00:00.0", 0},
  };
  for (const auto& [text, seconds] : good) {
    const std::optional<double> t = ParseShowTime(text);
    ASSERT_TRUE(t) << text;
    EXPECT_DOUBLE_EQ(*t, seconds) << text;
  }
  // After a colon the seconds need two digits and must stay below 60, so 1:5 and 1:60 both fail.
  const char* bad[] = {"",     "-1",    "+1",    "1e3",   "1.",    ".5",   "1:5",   "1:60",
                       "1:5.5", ":05",  "1:05:", "1::05", "1:05x", " 1",   "1 ",    "nan",
                       "inf",  "1:-05", "a:05",  "1.5:05", "1:05.", "title"};
  for (const char* text : bad) EXPECT_FALSE(ParseShowTime(text)) << text;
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
  EXPECT_FALSE(ParseShowScene("none"));
  EXPECT_FALSE(ParseShowPoint(""));
  const std::optional<ShowPoint> t = ParseShowPoint("1:30");
  ASSERT_TRUE(t);
  // A plain time names no scene.
  EXPECT_EQ(t->scene, ShowScene::None);
  EXPECT_DOUBLE_EQ(t->seconds, 90);
}

}  // namespace
}  // namespace intro
