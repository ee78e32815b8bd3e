/*
 * Checks how command lines become Options, and that the help text, the manual page and the README
 * agree with the option table. Parsing tests go through Parse, or through Refusal when only the
 * error message matters, and both end in ParseOptions. Expected messages are compared whole, so
 * rewording one in the parser means changing it here too. The documentation tests read OptionTable
 * as the reference and extract option names from the text, which makes them depend on the layout
 * of those files. No state is kept between tests.
 */
#include "main/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace intro {
namespace {

// The arguments hold no program name: the first element is already an option. The error text is
// copied out even on success, so a caller that reuses its string doesn't see the message of an
// earlier call.
std::optional<Options> Parse(std::vector<std::string> args, std::string* error = nullptr) {
  std::string e;
  auto o = ParseOptions(args, e);
  if (error) *error = e;
  return o;
}

// The message ParseOptions gives for args, "" when it takes them.
std::string Refusal(const std::vector<std::string>& args) {
  // The condition is evaluated before either result is chosen, so error has been filled in by the
  // time it is returned.
  std::string error;
  return Parse(args, &error) ? "" : error;
}

TEST(Options, NoOptionsIsTheOriginalShow) {
  // Optional fields must stay empty when nothing is given, so that "not given" can be told from a
  // value equal to the default.
  auto o = Parse({});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->module);
  EXPECT_FALSE(o->fps);
  EXPECT_FALSE(o->seed);
  EXPECT_FALSE(o->recording());
  EXPECT_FALSE(o->record.dir);
  EXPECT_FALSE(o->record.video);
  // The recording rate has its default even when nothing is recorded. It is a fraction, 70/1, and
  // separate from the optional live rate checked above.
  EXPECT_EQ(o->record.fps.num, 70);
  EXPECT_EQ(o->record.fps.den, 1);
  EXPECT_TRUE(o->sound);
  EXPECT_FALSE(o->fullscreen);
}

TEST(Options, ValuesAreTaken) {
  auto o = Parse({"--fps", "35.5", "--seed", "23:59:59.99", "--module", "x.s3m", "--no-sound", "--fullscreen"});
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(*o->fps, 35.5);
  EXPECT_EQ(o->seed->hours, 23);
  EXPECT_EQ(o->seed->hundredths, 99);
  EXPECT_EQ(o->module, "x.s3m");
  EXPECT_FALSE(o->sound);
  EXPECT_TRUE(o->fullscreen);
  // A second parse is needed because --no-sound and --fullscreen are refused together with
  // --record.
  o = Parse({"--seed", "12:34:56.78", "--module", "x.s3m", "--record", "out"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->seed->minutes, 34);
  EXPECT_EQ(o->module, "x.s3m");
  EXPECT_EQ(o->record.dir, "out");
}

TEST(Options, RecordingTakesAnExactRateAndAStretchOfTheShow) {
  auto o = Parse({"--record", "d", "--fps", "29.97", "--from", "1:02.5", "--to", "70"});
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->recording());
  // The rate stays an exact fraction: 29.97 becomes 2997/100, with no rounding through a double.
  EXPECT_EQ(o->record.fps.num, 2997);
  EXPECT_EQ(o->record.fps.den, 100);
  EXPECT_FALSE(o->fps) << "the window's pacing is not the output's rate";
  ASSERT_TRUE(o->record.from && o->record.to);
  EXPECT_FALSE(o->record.from->is_scene());
  // 1:02.5 is 62.5 seconds, held exactly with the numerator 625. The text is kept beside it as
  // typed, because messages quote what the user wrote.
  EXPECT_EQ(o->record.from->time.num, 625);
  EXPECT_EQ(o->record.from->text, "1:02.5");
  EXPECT_EQ(o->record.to->time.num, 70);
  // Scenes, and a scene with a time (their order is the show's to tell).
  o = Parse({"--video", "a.mp4", "--from", "ring", "--to", "landscape"});
  ASSERT_TRUE(o);
  EXPECT_EQ(*o->record.video, "a.mp4");
  EXPECT_EQ(o->record.from->scene, ShowScene::Ring);
  EXPECT_EQ(o->record.to->scene, ShowScene::Landscape);
  EXPECT_EQ(o->record.to->text, "landscape");
  // Three things are accepted here: an extension in capitals, --video together with --record, and
  // a stretch from a scene to a time. Plasma to 10 isn't refused for its order, since the parser
  // doesn't know when a scene starts.
  EXPECT_TRUE(Parse({"--video", "a.MKV", "--record", "d", "--from", "plasma", "--to", "10"}));
  // The last one given counts.
  o = Parse({"--record", "d", "--from", "5", "--from", "tunnel"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->record.from->scene, ShowScene::Tunnel);
}

// Live play keeps 0 (unpaced) and goes up to 1000, as a recording does;
// both read the same decimals.
TEST(Options, FpsRangesLiveAndRecording) {
  // One text is tried in both kinds of run, since --fps fills a different field, and accepts a
  // slightly different range, in each.
  struct Case {
    const char* text;
    std::optional<double> live;   // nullopt: refused
    std::optional<double> recorded;
  };
  // The rows sit on the edges: 0 is accepted live only, 0.000001 uses all six decimals and
  // 0.1234567 has one too many. Exponents, signs and an empty text are refused although a general
  // number reader might take some of them.
  const Case cases[] = {
      {"0", 0.0, std::nullopt},          {"70", 70.0, 70.0},
      {"1000", 1000.0, 1000.0},          {"0.000001", 0.000001, 0.000001},
      {"1000.000001", std::nullopt, std::nullopt},
      {"1001", std::nullopt, std::nullopt}, {"100000", std::nullopt, std::nullopt},
      {"0.1234567", std::nullopt, std::nullopt}, {"1e2", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},  {"+5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto live = Parse({"--fps", c.text}, &error);
    EXPECT_EQ(live.has_value(), c.live.has_value()) << error;
    // When the parser accepts a text that should be refused, neither branch runs: the check above
    // has already failed, and c.live must not be dereferenced while empty.
    if (live && c.live) {
      EXPECT_DOUBLE_EQ(*live->fps, *c.live);
    } else if (!live) {
      EXPECT_EQ(error, "--fps takes a number from 0 to 1000, with at most 6 decimals, not '" +
                           std::string(c.text) + "'");
    }
    // The same error string is passed again and overwritten, so the message below belongs to this
    // parse. Its wording differs from the live one: "above 0" in place of "from 0".
    const auto recorded = Parse({"--record", "d", "--fps", c.text}, &error);
    EXPECT_EQ(recorded.has_value(), c.recorded.has_value()) << error;
    if (recorded && c.recorded) {
      EXPECT_DOUBLE_EQ(recorded->record.fps.value(), *c.recorded);
    } else if (!recorded) {
      EXPECT_EQ(error, "--fps takes a number above 0 and up to 1000, with at most 6 decimals, "
                       "when recording, not '" + std::string(c.text) + "'");
    }
  }
}

// A decimal or a fraction, from 1/8 to 4; live play only.
TEST(Options, SpeedIsADecimalOrAFractionFromAnEighthToFour) {
  const struct {
    const char* text;
    // Zero can mark a refusal because it is outside the accepted range itself, as the row "0"
    // shows.
    double speed;  // 0: refused
  } cases[] = {
      {"1", 1},       {"0.5", 0.5},   {"1/2", 0.5}, {"1/8", 0.125}, {"0.125", 0.125}, {"4", 4},
      {"8/2", 4},     {"2.5/5", 0.5}, {"0.124", 0}, {"1/9", 0},     {"4.000001", 0},  {"9/2", 0},
      {"1/0", 0},     {"0", 0},       {"-1", 0},    {"", 0},        {"1/", 0},        {"/2", 0},
      {"1/2/3", 0},   {"x", 0},       {"1e0", 0},
  };
  // Both ends are inclusive and tested from either side: 1/8 and 4 pass, while 1/9 (about 0.111),
  // 0.124, 9/2 (4.5) and 4.000001 don't. A fraction may hold decimals, so 2.5/5 is 0.5, and a zero
  // divisor is refused.
  for (const auto& c : cases) {
    std::string error;
    const auto o = Parse({"--speed", c.text}, &error);
    if (c.speed == 0) {
      EXPECT_FALSE(o) << c.text;
      EXPECT_EQ(error, std::string("--speed takes a speed from 1/8 to 4, a decimal (0.5) or a fraction (1/2), not '") +
                           c.text + "'");
    } else {
      ASSERT_TRUE(o) << c.text << ": " << error;
      // Exact comparison of doubles works because the accepted speeds in the table, 0.125, 0.5, 1
      // and 4, have exact binary forms.
      EXPECT_EQ(o->speed, c.speed) << c.text;
    }
  }
  EXPECT_EQ(Parse({})->speed, 1);
}

TEST(Options, ScaleAndRenderer) {
  struct Case {
    std::vector<std::string> args;
    std::optional<ScaleMode> scale;
    std::optional<WindowRenderer> renderer;
  };
  // An empty optional means that the option wasn't given. Each option must leave the other one's
  // field untouched.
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
  // A start given as a time has the scene None. That value is how a time is told from a scene, so
  // a scene start must never carry it.
  EXPECT_EQ(o->start_at->scene, ShowScene::None);
  EXPECT_DOUBLE_EQ(o->start_at->seconds(), 62.5);
  EXPECT_EQ(o->start_at->text, "1:02.5");
  // Leading zeros are accepted and don't change the value.
  EXPECT_EQ(Parse({"--volume", "007"})->volume, 7);
}

// "--name=value" is "--name value", for every option that takes a value; an
// option without one refuses "=", and the value may be empty or hold "=".
TEST(Options, AValueMayFollowAnEqualsSign) {
  const auto joined = [](std::vector<std::string> args) { return Parse(args); };
  // Only the first "=" separates name and value: --module=a=b.s3m gives the file name a=b.s3m.
  auto o = joined({"--fps=35.5", "--seed=23:59:59.99", "--module=a=b.s3m", "--scale=integer",
                   "--renderer=cpu", "--start-at=ring", "--volume=7"});
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(*o->fps, 35.5);
  EXPECT_EQ(o->seed->hundredths, 99);
  EXPECT_EQ(o->module, "a=b.s3m");
  EXPECT_EQ(o->scale, ScaleMode::Integer);
  EXPECT_EQ(o->renderer, WindowRenderer::Cpu);
  EXPECT_EQ(o->start_at->scene, ShowScene::Ring);
  EXPECT_EQ(o->volume, 7);
  // Recording options need a command line of their own, because the live ones above would be
  // refused beside --record and --video.
  o = joined({"--video=v.mp4", "--record=d", "--crf=20", "--video-size=3200x2400", "--fps=29.97",
              "--from=1:02.5", "--to=ring"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->record.video, "v.mp4");
  EXPECT_EQ(o->record.dir, "d");
  EXPECT_EQ(o->record.crf, 20);
  EXPECT_EQ(o->record.video_size, VideoSize::k3200x2400);
  EXPECT_EQ(o->record.fps.num, 2997);
  EXPECT_EQ(o->record.from->text, "1:02.5");
  EXPECT_EQ(o->record.to->scene, ShowScene::Ring);
  o = joined({"--mixing=cubic", "--stereo-separation=50"});
  ASSERT_TRUE(o);
  // The name cubic is stored as a number of taps, 4, so the mixer settings hold no interpolation
  // name to compare with.
  EXPECT_EQ(o->mixer.taps, 4);
  EXPECT_EQ(o->mixer.stereo_separation, 50);
  // Every option with a value reads the one after "=" (here one it refuses
  // or takes as it is).
  for (const OptionEntry& e : OptionTable()) {
    // Options without a value would refuse the "=" itself. They are covered by the refused table
    // below.
    if (e.value.empty()) continue;
    // The control character is no sensible value, so many options refuse it, and others may
    // complain about the kind of run. Either is fine: only "unknown option" and "needs a value"
    // would show that the text after "=" wasn't split off.
    const std::string error = Refusal({std::string(e.name) + "=\x01"});
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << e.name << ": " << error;
    EXPECT_EQ(error.find("needs a value"), std::string::npos) << e.name << ": " << error;
  }

  // An "=" with nothing after it is an empty value, not a missing one: --module= gets the message
  // about a file name. --help= is refused even so, since the sign alone counts as giving a value.
  // The short -h isn't split at all, so -h=1 is unknown as a whole.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } refused[] = {
      {{"--info=1"}, "option --info takes no value, not '--info=1'"},
      {{"--help="}, "option --help takes no value, not '--help='"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"-h=1"}, "unknown option '-h=1'"},
      {{"--module="}, "--module needs a file name"},
      {{"--volume="}, "--volume takes a whole number from 0 to 100, not ''"},
      {{"--record=d", "--volume=5"}, "--volume is for live play in a window; it cannot be used with --record or --video"},
  };
  for (const auto& c : refused) EXPECT_EQ(Refusal(c.args), c.error) << testing::PrintToString(c.args);
}

TEST(Options, OptionsOfTheOtherRunAreRefusedNamingTheFirst) {
  const std::string live_only = " is for live play in a window; it cannot be used with --record or --video";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // When several options don't fit the run, the message names the one that comes first on the
  // command line, wherever --record stands. An option is refused for being given, even with its
  // default value, as --volume 100 shows.
  const Case cases[] = {
      {{"--record", "d", "--scale", "sharp"}, "--scale" + live_only},
      {{"--renderer", "cpu", "--record", "d"}, "--renderer" + live_only},
      {{"--record", "d", "--fullscreen"}, "--fullscreen" + live_only},
      {{"--renderer", "gpu", "--scale", "integer", "--record", "d"}, "--renderer" + live_only},
      {{"--record", "d", "--start-at", "ring"}, "--start-at" + live_only},
      {{"--loop", "--record", "d"}, "--loop" + live_only},
      {{"--record", "d", "--volume", "50"}, "--volume" + live_only},
      {{"--volume", "100", "--fullscreen", "--record", "d"}, "--volume" + live_only},
      // --no-sound would change nothing in a recording: its sound is the song's.
      {{"--record", "d", "--no-sound"}, "--no-sound" + live_only},
      {{"--no-sound", "--video", "v.mp4"}, "--no-sound" + live_only},
      {{"--video", "v.mkv", "--record", "d", "--no-sound"}, "--no-sound" + live_only},
      {{"--from", "5"}, "--from needs --record DIR or --video FILE"},
      {{"--to", "ring"}, "--to needs --record DIR or --video FILE"},
      {{"--to", "5", "--from", "1"}, "--to needs --record DIR or --video FILE"},
      // The run is checked before the values: the option is what is wrong.
      {{"--record", "d", "--volume", "500"}, "--volume" + live_only},
      {{"--scale", "bilinear", "--video", "v.mp4"}, "--scale" + live_only},
      {{"--fps", "x", "--from", "5"}, "--from needs --record DIR or --video FILE"},
      // ... and after unknown options and missing values.
      {{"--record", "d", "--loop", "--bogus"}, "unknown option '--bogus'"},
      {{"--loop", "--record"}, "option --record needs a value"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.args), c.error) << testing::PrintToString(c.args);
}

TEST(Options, BadValuesAreRefusedWithTheirMessage) {
  // These shared texts end with the opening quote. Each case adds the refused value and the
  // closing quote.
  const std::string points = "seconds (12.5) or M:SS.ss (1:02.25), or a scene (title, ring, landscape,"
                             " tunnel, plasma), not '";
  const std::string start_at = "--start-at takes seconds (12.5), M:SS.ss (1:05.25) or a scene (title,"
                               " ring, landscape, tunnel, plasma), not '";
  const std::string seed = "--seed takes a time of day HH:MM:SS.hh (e.g. 12:34:56.78), not '";
  const std::string video = "--video takes a file ending in .mp4 (H.264 and AAC) or .mkv (lossless"
                            " FFV1 and FLAC), not '";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Ranges are compared by time and reported as typed: 1:00 and 60 are the same moment, so the
  // stretch is empty and refused. Paths are compared after normalizing: ./out/ff.mkv/ and
  // out/../out/ff.mkv both lead to out/ff.mkv. Fields of a time have fixed widths and ranges,
  // which is why 1:2, 1:75 and 12:34:5.078 fail. Names are case-sensitive, so Sharp isn't sharp.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--fps"}, "option --fps needs a value"},
      {{"--fps", "fast"}, "--fps takes a number from 0 to 1000, with at most 6 decimals, not 'fast'"},
      {{"--fps", "nan"}, "--fps takes a number from 0 to 1000, with at most 6 decimals, not 'nan'"},
      {{"--seed", "1:2:3.4"}, seed + "1:2:3.4'"},
      {{"--seed", "24:00:00.00"}, seed + "24:00:00.00'"},
      {{"--seed", "12:60:00.00"}, seed + "12:60:00.00'"},
      {{"--seed", "12:34:56,78"}, seed + "12:34:56,78'"},
      {{"--seed", "12:34:5.078"}, seed + "12:34:5.078'"},
      {{"--module", ""}, "--module needs a file name"},
      {{"--record"}, "option --record needs a value"},
      {{"--record", ""}, "--record needs a directory"},
      {{"--video", ""}, "--video needs a file name"},
      {{"--video", "x.avi"}, video + "x.avi'"},
      {{"--video", "mp4"}, video + "mp4'"},
      {{"--video", "out.mp4/"}, video + "out.mp4/'"},
      {{"--record", "d", "--from", "5", "--to", "4.99"}, "--from 5 is not before --to 4.99"},
      {{"--record", "d", "--from", "1:00", "--to", "60"}, "--from 1:00 is not before --to 60"},
      {{"--video", "v.mp4", "--from", "tunnel", "--to", "ring"}, "--from tunnel is not before --to ring"},
      {{"--record", "d", "--from", "ring", "--to", "ring"}, "--from ring is not before --to ring"},
      {{"--video", "ff.mp4", "--record", "ff.mp4"},
       "--video ff.mp4: the video cannot be the record folder (--record ff.mp4)"},
      {{"--record", "./out/ff.mkv/", "--video", "out/../out/ff.mkv"},
       "--video out/../out/ff.mkv: the video cannot be the record folder (--record ./out/ff.mkv/)"},
      {{"--record", "d", "--from", "1:2"}, "--from takes a time in the show, " + points + "1:2'"},
      {{"--record", "d", "--to", "-3"}, "--to takes a time in the show, " + points + "-3'"},
      {{"--scale"}, "option --scale needs a value"},
      {{"--scale", "Sharp"}, "--scale takes sharp or integer, not 'Sharp'"},
      {{"--renderer"}, "option --renderer needs a value"},
      {{"--renderer", "opengl"}, "--renderer takes gpu or cpu, not 'opengl'"},
      {{"--renderer", ""}, "--renderer takes gpu or cpu, not ''"},
      {{"--start-at"}, "option --start-at needs a value"},
      {{"--start-at", "soon"}, start_at + "soon'"},
      {{"--start-at", "-5"}, start_at + "-5'"},
      {{"--start-at", "1:75"}, start_at + "1:75'"},
      {{"--volume"}, "option --volume needs a value"},
      {{"--volume", "101"}, "--volume takes a whole number from 0 to 100, not '101'"},
      {{"--volume", "-1"}, "--volume takes a whole number from 0 to 100, not '-1'"},
      {{"--volume", "50%"}, "--volume takes a whole number from 0 to 100, not '50%'"},
      {{"--volume", "5.5"}, "--volume takes a whole number from 0 to 100, not '5.5'"},
      // The first bad value given is the one told.
      {{"--volume", "x", "--scale", "y"}, "--volume takes a whole number from 0 to 100, not 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.args), c.error) << testing::PrintToString(c.args);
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
  // The hundredths take exactly two digits, so one or three are refused. The last two texts have
  // the right length but a dot where a digit belongs.
  EXPECT_FALSE(ParseSeed("12:34:56.7"));
  EXPECT_FALSE(ParseSeed("12:34:56.789"));
  EXPECT_FALSE(ParseSeed("1.:34:56.78"));
  EXPECT_FALSE(ParseSeed("12:.4:56.78"));
  // The seed as the show tells it is taken back as it was given.
  for (const char* text : {"00:00:00.00", "01:02:03.04", "23:59:59.99"}) {
    // Zeros in front must survive the round trip: 01:02:03.04 may not come back as 1:2:3.4, which
    // the parser would refuse.
    const std::optional<TimeOfDay> seed = ParseSeed(text);
    ASSERT_TRUE(seed) << text;
    EXPECT_EQ(SeedText(*seed), text);
  }
}

// --help is made from the table: every option on a name line of its own (or
// beside the one it is told with) with its value, in the table's order,
// within 80 columns.
TEST(Options, HelpListsEveryOptionOfTheTable) {
  const std::string help = Usage();
  std::size_t at = 0;
  for (const OptionEntry& e : OptionTable()) {
    std::string label(e.name);
    if (!e.value.empty()) label.append(" ").append(e.value);
    // An entry with an empty help text shares the line of the option before it, so it is looked
    // for after a comma, as --to is in "--from T, --to T". Others must start a line with two
    // spaces.
    const std::size_t found = help.find(std::string(e.help.empty() ? ", " : "\n  ").append(label), at);
    ASSERT_NE(found, std::string::npos) << label;
    // The next search starts here, so an option printed out of table order isn't found.
    at = found;
    // The offset is the label plus its prefix, 2 characters for ", " and 3 for a newline and two
    // spaces. The character that follows must end the label, or --video could match the start of
    // --video-size.
    const char after = help[found + label.size() + (e.help.empty() ? 2 : 3)];
    EXPECT_TRUE(after == ' ' || after == ',' || after == '\n') << label;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(help.find("\n  --from T, --to T     record only"), std::string::npos);
  EXPECT_NE(help.find("\n  --seed HH:MM:SS.hh   seed the random"), std::string::npos);
  EXPECT_NE(help.find("(default 70.086, the VGA refresh rate)"), std::string::npos) << help;
}

// The phrase the manual and the README use for the options of one kind of
// run ("... are for live play"); --record and --video themselves make the run.
std::string RunsPhrase(unsigned runs) {
  // The whole value is matched, not single bits. A combination without a phrase of its own gives
  // an empty string and would then show up as an unexpected key when the manual page is compared.
  switch (runs) {
    case kLive: return "live play";
    case kRecording: return "recordings";
    case kVideo: return "videos";
    case kRecord: return "record folders";
    default: return "";
  }
}

// Options that fit every run, and those that make a run, are left out, because the documents have
// no "are for" sentence to check for them.
std::map<std::string, std::set<std::string>> NamesByRuns() {
  std::map<std::string, std::set<std::string>> names;
  for (const OptionEntry& e : OptionTable())
    if (e.runs != kEveryRun && !e.makes) names[RunsPhrase(e.runs)].insert(std::string(e.name));
  return names;
}

// The option a manual page line sets in bold (".B \-\-no\-sound",
// ".BI \-\-fps " n"", ".BR \-\-video ,") and the macro; empty for any other line.
std::pair<std::string, std::string> ManualOption(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(0, space);
  // A line without a space gives npos, and npos + 1 wraps to 0. The comparison then looks at the
  // start of the line, finds the macro instead of the escaped dashes, and the line is rejected
  // without reading out of range.
  if ((macro != ".B" && macro != ".BI" && macro != ".BR") || line.compare(space + 1, 4, "\\-\\-") != 0)
    return {};
  std::string name = "--";
  // Reading starts after the four characters of the escaped dashes and drops later backslashes, so
  // \-\-no\-sound becomes --no-sound. It stops at a space, which leaves out an argument such as "
  // n".
  for (std::size_t i = space + 5; i < line.size() && line[i] != ' '; ++i)
    if (line[i] != '\\') name += line[i];
  return {macro, name};
}

// The options quoted in Markdown text: "`--scale sharp|integer`" names --scale.
std::vector<std::string> QuotedOptions(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find("`--"); at != std::string_view::npos; at = text.find("`--", at + 1)) {
    // The name ends at the first character that is neither a lowercase letter nor a dash, so a
    // space, a closing backquote or a bar ends it. If there is none, the count is huge and substr
    // stops at the end of the text.
    const std::size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 3);
    names.emplace_back(text.substr(at + 1, end - at - 1));
  }
  return names;
}

std::string Slurp(const char* path) {
  std::ifstream f(path);
  // A file that can't be opened fails the test but still returns an empty string. The callers stop
  // at their own check for the OPTIONS heading.
  EXPECT_TRUE(f) << path;
  return {std::istreambuf_iterator<char>(f), {}};
}

// The manual page's OPTIONS section: one .TP (or .TQ) item per option of the
// table, .BI where it takes a value; and the closing paragraph's sentences
// "--a, --b and --c are for live play ...", "--from and --to are for
// recordings." name exactly the table's options of each kind of run.
TEST(Options, TheManualPageListsTheTable) {
  const std::string page = Slurp(MANUAL_PAGE);
  const std::size_t begin = page.find("\n.SH OPTIONS\n");
  // Searching from begin + 1 skips the heading itself, which would otherwise match as the next
  // section.
  const std::size_t end = page.find("\n.SH ", begin + 1);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::istringstream section(page.substr(begin + 1, end - begin));
  std::map<std::string, bool> items;  // name: takes a value
  std::map<std::string, std::set<std::string>> told;  // phrase: the options it names
  // Names gather here over several lines, since the page sets each option on a macro line of its
  // own. With --from, "and", --to and then "are for recordings.", both names are waiting when the
  // phrase arrives.
  std::set<std::string> sentence;
  bool item_next = false, closing = false;
  for (std::string line; std::getline(section, line);) {
    if (line == ".TP" || line == ".TQ") {
      // The continue matters: the reset at the foot of the loop would clear the flag before the
      // next line could use it.
      item_next = true;
      continue;
    }
    // A paragraph counts as the closing one only after an item has been seen, so an introduction
    // before the list isn't read as sentences about runs.
    if (line == ".PP") closing = !items.empty();
    if (const auto [macro, name] = ManualOption(line); !name.empty()) {
      // Only the line right after .TP or .TQ defines an item. An option in bold inside a
      // description is a mention and isn't counted.
      if (item_next) items[name] = macro == ".BI";
      if (closing) sentence.insert(name);
    } else if (closing && !line.empty() && line[0] != '.') {
      // The verb must start its line in the page's source. Rewrapping the paragraph so that "are
      // for" falls mid-line would make this test miss the sentence.
      for (const char* verb : {"are for ", "is for "}) {
        if (line.rfind(verb, 0) != 0) continue;
        // The phrase runs up to the first colon or full stop: "are for live play: ..." gives "live
        // play", which has to match RunsPhrase letter for letter.
        const std::string phrase = line.substr(std::strlen(verb), line.find_first_of(":.") - std::strlen(verb));
        told[phrase].insert(sentence.begin(), sentence.end());
        sentence.clear();
      }
      // A full stop ends the sentence even without a phrase, so its options aren't credited to the
      // next one.
      if (line.back() == '.') sentence.clear();
    }
    item_next = false;
  }
  std::map<std::string, bool> table;
  for (const OptionEntry& e : OptionTable()) table[std::string(e.name)] = !e.value.empty();
  // Comparing the maps checks both ways at once: an option missing from the page, one the table
  // doesn't have, and a wrong choice of .BI all fail.
  EXPECT_EQ(items, table);
  EXPECT_EQ(told, NamesByRuns());
}

// The README's table of options names every option of the table once, and
// its --record row names the options for live play that it refuses.
TEST(Options, TheReadmeListsTheTable) {
  const std::string readme = Slurp(README_FILE);
  const std::size_t begin = readme.find("\n## Options\n");
  ASSERT_NE(begin, std::string::npos);
  // If this is the last section, the search gives npos, and the large count makes substr take the
  // rest of the file.
  std::istringstream section(readme.substr(begin, readme.find("\n## ", begin + 1) - begin));
  // A multiset keeps duplicates, so an option listed in two rows fails the comparison. A set would
  // hide it.
  std::multiset<std::string> listed;
  std::set<std::string> live;
  for (std::string line; std::getline(section, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    // The search starts past the bar that opens the row and wants a space before the next one. The
    // bar inside `--scale sharp|integer` therefore doesn't end the cell.
    const std::string first_cell = line.substr(0, line.find(" |", 2));
    for (const std::string& name : QuotedOptions(first_cell)) listed.insert(name);
    const std::size_t refused = line.find(" are for live play");
    // Only the text between the first cell and " are for live play" is read, so --record itself
    // and options named later in the row aren't taken as refused.
    if (line.rfind("| `--record ", 0) == 0 && refused != std::string::npos) {
      for (const std::string& name :
           QuotedOptions(std::string_view(line).substr(first_cell.size(), refused - first_cell.size())))
        live.insert(name);
    }
  }
  std::multiset<std::string> table;
  for (const OptionEntry& e : OptionTable()) table.insert(std::string(e.name));
  EXPECT_EQ(listed, table);
  EXPECT_EQ(live, NamesByRuns()["live play"]);
}

// A default the README's table gives as a number ("(default 13") is the one
// --help gives for that option.
TEST(Options, TheReadmesDefaultsAreTheHelps) {
  const std::string readme = Slurp(README_FILE);
  const std::size_t begin = readme.find("\n## Options\n");
  ASSERT_NE(begin, std::string::npos);
  std::istringstream section(readme.substr(begin, readme.find("\n## ", begin + 1) - begin));
  const std::string usage = Usage();
  int numbers = 0;
  for (std::string line; std::getline(section, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    // A row that begins with a quoted option has at least one name, so at(0) can't throw. In a row
    // with several names, the first one stands for the row.
    const std::string name = QuotedOptions(line.substr(0, line.find(" |", 2))).at(0);
    const std::size_t at = usage.find("\n  " + name);
    ASSERT_NE(at, std::string::npos) << name;
    // The help of one option runs to the next line that starts with an option, so a default on a
    // continuation line is still found, and one of the following option isn't.
    const std::string help = usage.substr(at, usage.find("\n  --", at + 1) - at);
    for (std::size_t d = line.find("(default "); d != std::string::npos; d = line.find("(default ", d + 1)) {
      // The 9 is the length of "(default ". A default in words gives end == from and is skipped,
      // as only numbers are compared.
      const std::size_t from = d + 9, end = line.find_first_not_of("0123456789.", from);
      if (end == from) continue;
      ++numbers;
      const std::string value = line.substr(from, end - from);
      EXPECT_NE(help.find("default " + value), std::string::npos) << name << ": README gives " << value
                                                                   << ", --help:" << help;
    }
  }
  // Without this count the test would pass when no default was found at all, for example after the
  // README changed its wording.
  EXPECT_GE(numbers, 3);  // --fps, --volume, --crf
}

}  // namespace
}  // namespace intro
