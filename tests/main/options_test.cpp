#include "main/options.h"

#include <gtest/gtest.h>

namespace intro {
namespace {

std::optional<Options> Parse(std::vector<std::string> args, std::string* error = nullptr) {
  std::string e;
  auto o = ParseOptions(args, e);
  if (error) *error = e;
  return o;
}

TEST(Options, NoOptionsIsTheOriginalShow) {
  auto o = Parse({});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->module);
  EXPECT_FALSE(o->fps);
  EXPECT_FALSE(o->seed);
  EXPECT_FALSE(o->record_dir);
  EXPECT_FALSE(o->video);
  EXPECT_EQ(o->record_fps.num, 70);
  EXPECT_EQ(o->record_fps.den, 1);
  EXPECT_TRUE(o->sound);
  EXPECT_FALSE(o->fullscreen);
}

TEST(Options, ValuesAreTaken) {
  auto o = Parse({"--fps", "0", "--seed", "12:34:56.78", "--module", "x.s3m", "--no-sound",
                  "--record", "out"});
  ASSERT_FALSE(o) << "--fps 0 is refused when recording";
  o = Parse({"--fps", "35.5", "--seed", "23:59:59.99", "--module", "x.s3m", "--no-sound", "--fullscreen"});
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(*o->fps, 35.5);
  EXPECT_EQ(o->seed->hours, 23);
  EXPECT_EQ(o->seed->hundredths, 99);
  EXPECT_EQ(o->module, "x.s3m");
  EXPECT_FALSE(o->sound);
  EXPECT_TRUE(o->fullscreen);
}

TEST(Options, RecordingTakesAnExactRateAndAStretchOfTheShow) {
  auto o = Parse({"--record", "d", "--fps", "29.97", "--from", "1:02.5", "--to", "70"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->record_fps.num, 2997);
  EXPECT_EQ(o->record_fps.den, 100);
  EXPECT_DOUBLE_EQ(*o->fps, 29.97);
  EXPECT_EQ(o->from->num, 625);
  EXPECT_EQ(o->from_text, "1:02.5");
  EXPECT_EQ(o->to->num, 70);
  o = Parse({"--video", "a.mp4", "--to", "5"});
  ASSERT_TRUE(o);
  EXPECT_EQ(*o->video, "a.mp4");
  // Live play keeps its own range: 0 runs unpaced.
  o = Parse({"--fps", "0"});
  ASSERT_TRUE(o);
  EXPECT_EQ(*o->fps, 0);
}

TEST(Options, ScaleAndRenderer) {
  struct Case {
    std::vector<std::string> args;
    std::optional<ScaleMode> scale;
    std::optional<WindowRenderer> renderer;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--scale", "sharp"}, ScaleMode::Sharp, std::nullopt},
      {{"--scale", "integer"}, ScaleMode::Integer, std::nullopt},
      {{"--renderer", "cpu"}, std::nullopt, WindowRenderer::Cpu},
      {{"--renderer", "gpu", "--scale", "integer"}, ScaleMode::Integer, WindowRenderer::Gpu},
      {{"--scale", "integer", "--scale", "sharp"}, ScaleMode::Sharp, std::nullopt},  // the last one counts
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = Parse(c.args, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scale, c.scale) << testing::PrintToString(c.args);
    EXPECT_EQ(o->renderer, c.renderer) << testing::PrintToString(c.args);
  }
}

TEST(Options, ViewerOptions) {
  auto o = Parse({});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->start_at);
  EXPECT_FALSE(o->loop);
  EXPECT_EQ(o->volume, 100);
  o = Parse({"--start-at", "plasma", "--loop", "--volume", "0"});
  ASSERT_TRUE(o);
  ASSERT_TRUE(o->start_at);
  EXPECT_EQ(o->start_at->scene, ShowScene::Plasma);
  EXPECT_TRUE(o->loop);
  EXPECT_EQ(o->volume, 0);
  o = Parse({"--start-at", "1:02.5", "--volume", "100"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->start_at->scene, ShowScene::None);
  EXPECT_DOUBLE_EQ(o->start_at->seconds(), 62.5);
}

TEST(Options, WindowOnlyOptionsAreRefusedWhenRecordingNamingTheFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"--record", "d", "--scale", "sharp"}, "--scale"},
      {{"--renderer", "cpu", "--record", "d"}, "--renderer"},
      {{"--record", "d", "--fullscreen"}, "--fullscreen"},
      {{"--renderer", "gpu", "--scale", "integer", "--record", "d"}, "--renderer"},
      {{"--record", "d", "--start-at", "ring"}, "--start-at"},
      {{"--loop", "--record", "d"}, "--loop"},
      {{"--record", "d", "--volume", "50"}, "--volume"},
      {{"--volume", "100", "--fullscreen", "--record", "d"}, "--volume"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, &error)) << testing::PrintToString(c.args);
    EXPECT_EQ(error.rfind(c.named + " ", 0), 0u) << error;
    EXPECT_NE(error.find("--record"), std::string::npos) << error;
  }
}

TEST(Options, BadInputIsRefusedWithAMessage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},        {"--fps"},          {"--fps", "-1"},          {"--fps", "fast"},
      {"--fps", "nan"},   {"--seed", "1:2:3.4"}, {"--seed", "24:00:00.00"}, {"--seed", "12:60:00.00"},
      {"--seed", "12:34:56,78"}, {"--module", ""}, {"--record"},          {"--record", "d", "--fps", "0"},
      {"--record", "d", "--fps", "1001"}, {"--video", "v.mp4", "--fps", "0.1234567"}, {"--video", ""},
      {"--from", "5"}, {"--to", "5"}, {"--record", "d", "--from", "5", "--to", "4.99"},
      {"--record", "d", "--from", "1:00", "--to", "60"}, {"--record", "d", "--from", "1:2"},
      {"--scale"},        {"--scale", "Sharp"}, {"--scale", "bilinear"}, {"--renderer"},
      {"--renderer", "opengl"}, {"--renderer", ""},
      {"--start-at"},     {"--start-at", "soon"}, {"--start-at", "-5"}, {"--start-at", "1:75"},
      {"--volume"},       {"--volume", "101"},  {"--volume", "-1"},    {"--volume", "50%"},
      {"--volume", "5.5"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(Parse(args, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(Options, SeedFormat) {
  auto t = ParseSeed("00:00:00.00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->seconds, 0);
  t = ParseSeed("12:34:56.78");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hours, 12);
  EXPECT_EQ(t->minutes, 34);
  EXPECT_EQ(t->seconds, 56);
  EXPECT_EQ(t->hundredths, 78);
  EXPECT_FALSE(ParseSeed("12:34:56.7"));
  EXPECT_FALSE(ParseSeed("12:34:56.789"));
}

}  // namespace
}  // namespace intro
