// The real program from the outside: options, help, and a machine without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"

namespace {

using intro::test::ProgramRun;

// Runs the program with the given arguments (and no display: see
// support/program.h), `extra_env` added to its environment. With `stop_when`
// set, the program gets SIGTERM once its stdout or stderr holds that text.
// With `cwd` set, it runs there.
ProgramRun RunWithoutDisplay(const std::vector<std::string>& args,
                             const std::vector<std::string>& extra_env = {},
                             const std::string& stop_when = "", const std::string& cwd = "") {
  std::vector<std::string> argv = {INTRO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  intro::test::Program program(argv, {cwd, extra_env});
  if (!stop_when.empty()) {
    program.WaitForOutput(stop_when);
    program.Signal(SIGTERM);
  }
  return program.Finish();
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(Cli, HelpAndVersion) {
  ProgramRun help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(help.code, 0);
  // Every option and every key of the window.
  for (const char* item : {"--fullscreen", "--scale", "--renderer", "--fps", "--seed", "--module",
                           "--no-sound", "--record DIR", "--start-at", "--look", "--loop", "--volume",
                           "--help", "--version", "Space", "PageDown", "Right, Left", "Home",
                           "F12", "+, -, M", "F11, Alt+Enter", "ESC", "\n  C  "})
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  EXPECT_NE(help.out.find("\n  .  "), std::string::npos) << "the step key";
  EXPECT_EQ(help.err, "");
  ProgramRun version = RunWithoutDisplay({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("intro ", 0), 0u);
}

// The message, then a pointer to --help; nothing made, nothing played.
TEST(Cli, BadOptionsGiveOneClearLineAndExitCode2) {
  const std::string live_only = " is for live play in a window; it cannot be used with --record or --video";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seed", "25:00:00.00"}, "--seed takes a time of day HH:MM:SS.hh (e.g. 12:34:56.78), not '25:00:00.00'"},
      {{"--fps", "x"}, "--fps takes a number from 0 to 1000, with at most 6 decimals, not 'x'"},
      {{"--fps", "1001"}, "--fps takes a number from 0 to 1000, with at most 6 decimals, not '1001'"},
      {{"--module"}, "option --module needs a value"},
      {{"--record", "d", "--renderer", "cpu"}, "--renderer" + live_only},
      {{"--record", "d", "--loop"}, "--loop" + live_only},
      {{"--start-at", "ring", "--record", "d"}, "--start-at" + live_only},
      {{"--record", "d", "--no-sound"}, "--no-sound" + live_only},
      {{"--no-sound", "--video", "v.mkv"}, "--no-sound" + live_only},
      // Captures are at the show's own clock.
      {{"--record", "d", "--speed", "0.5"}, "--speed" + live_only},
      {{"--speed", "2", "--video", "v.mp4"}, "--speed" + live_only},
      {{"--speed", "5"}, "--speed takes a speed from 1/8 to 4, a decimal (0.5) or a fraction (1/2), not '5'"},
      {{"--volume", "500"}, "--volume takes a whole number from 0 to 100, not '500'"},
      {{"--video", "x.avi"}, "--video takes a file ending in .mp4 (H.264 and AAC) or .mkv (lossless FFV1"
                             " and FLAC), not 'x.avi'"},
      {{"--video", "v.mp4", "--crf", "52"}, "--crf takes a whole number from 0 to 51, not '52'"},
      {{"--video", "v.mp4", "--crf", "-1"}, "--crf takes a whole number from 0 to 51, not '-1'"},
      {{"--video", "v.mp4", "--crf", "17.5"}, "--crf takes a whole number from 0 to 51, not '17.5'"},
      {{"--video", "v.mp4", "--video-size", "1920x1080"},
       "--video-size takes 1600x1200 or 3200x2400, not '1920x1080'"},
      {{"--record", "d", "--crf", "20"}, "--crf needs --video FILE"},
      {{"--look", "vga"}, "--look takes sharp, crt or auto, not 'vga'"},
      {{"--record", "d", "--look", "crt"},
       "--look crt is for the window or an .mp4 (--video FILE.mp4): --record's PNG frames are the exact"
       " 320x200 frames"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunWithoutDisplay(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "intro: " + c.message + "\nTry 'intro --help' for more information.\n");
  }
}

TEST(Cli, NoDisplayIsReportedBeforeAnythingElse) {
  ProgramRun r = RunWithoutDisplay({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "") << "the music never started: no blah";
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--video FILE"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--record DIR"), std::string::npos) << r.err;
}

// Live play in SDL's invisible driver (named, so allowed) with an audio
// driver that does not exist: one line says the show plays silently and why;
// --no-sound says nothing.
TEST(Cli, NoSoundDeviceIsSaidInOneLine) {
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"};
  ProgramRun r = RunWithoutDisplay({"--module", SOUNDTRACK_MODULE}, env, "the show keeps its timing");
  EXPECT_EQ(r.code, 143) << r.err;
  EXPECT_EQ(r.out.rfind("blah\n", 0), 0u) << r.out;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("intro: no sound device (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("); playing silently, the show keeps its timing\n"), std::string::npos) << r.err;

  ProgramRun quiet = RunWithoutDisplay({"--module", SOUNDTRACK_MODULE, "--no-sound"}, env, "blah");
  EXPECT_EQ(quiet.err, "");
}

// Live play stopped by a signal: SIGINT (Ctrl+C), SIGTERM and SIGHUP (a
// terminal closed) all stop it cleanly, the closing lines written.
// A signal from the first instant on does the same: sent before the program
// has run a line of its own (it starts with the three blocked, so the signal
// waits for the first thing main does, which unblocks them), it is a recording
// too, where the show stops after its first frame.
TEST(Cli, SignalsStopTheShowCleanly) {
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const bool at_once : {false, true}) {
    for (const auto& [signal, code] : cases) {
      std::vector<std::string> argv = {INTRO_BINARY, "--module", SOUNDTRACK_MODULE, "--no-sound"};
      intro::test::ProgramSetup setup{"", {"SDL_VIDEODRIVER=dummy"}};
      if (at_once) setup.blocked = {SIGINT, SIGTERM, SIGHUP};
      intro::test::Program program(argv, setup);
      if (!at_once) program.WaitForOutput("blah");
      program.Signal(signal);
      const ProgramRun r = program.Finish();
      EXPECT_EQ(r.code, code) << signal << (at_once ? " at once" : "");
      EXPECT_EQ(r.out, "blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n") << signal;
      EXPECT_EQ(r.err, "") << signal;
    }
  }
  const intro::test::TempDir dir("cli_signal");
  for (const auto& [signal, code] : cases) {
    const std::string rec = (dir.path / std::to_string(signal)).string();
    intro::test::ProgramSetup setup;
    setup.blocked = {SIGINT, SIGTERM, SIGHUP};
    intro::test::Program program({INTRO_BINARY, "--module", SOUNDTRACK_MODULE, "--record", rec}, setup);
    program.Signal(signal);
    const ProgramRun r = program.Finish();
    EXPECT_EQ(r.code, code) << signal;
    EXPECT_EQ(r.out, "blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n") << signal;
    EXPECT_NE(r.err.find(", cut short by a signal"), std::string::npos) << r.err;
  }
}

// --start-at past the show's end: the same line as --from's, with the same
// end, and exit code 1.
TEST(Cli, AStartPastTheEndSaysWhereTheShowEnds) {
  const intro::test::TempDir dir("cli_past");
  std::vector<std::string> live = {INTRO_BINARY, "--module", SOUNDTRACK_MODULE, "--no-sound",
                                   "--start-at", "99:00"};
  const ProgramRun r = intro::test::RunProgram(live, {"", {"SDL_VIDEODRIVER=dummy"}});
  std::vector<std::string> record = {INTRO_BINARY, "--module", SOUNDTRACK_MODULE, "--from", "99:00",
                                     "--record", (dir.path / "rec").string()};
  const ProgramRun from = intro::test::RunProgram(record);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  const std::string said = "--start-at 99:00 is past the show's end at ";
  ASSERT_EQ(r.err.rfind("intro: " + said, 0), 0u) << r.err;
  const std::string end = r.err.substr(7 + said.size(), r.err.size() - 8 - said.size());
  EXPECT_NE(from.err.find("--from 99:00 is past the show's end at " + end + ";"), std::string::npos)
      << from.err << " / " << end;
}

// Nobody reads the program's stdout and stderr (`intro | true`, a terminal
// that has gone): the show plays on, though its first line and the line about
// the missing sound device cannot be written, until it is stopped.
TEST(Cli, ClosedOutputsDoNotStopTheShow) {
  std::vector<std::string> argv = {INTRO_BINARY, "--module", SOUNDTRACK_MODULE};
  intro::test::Program program(
      argv, {"", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, true, true});
  ASSERT_TRUE(program.started());
  program.WaitUntil([] { return false; }, std::chrono::milliseconds(1000));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Finish().code, 143) << "still playing after a second, then stopped";
}

// A song that cannot be played, live: the kit's line exactly, then the places
// tried (the current directory, then ../share/intro from the program's own
// directory) and how to choose another.
TEST(Cli, AMissingModuleNamesThePlacesTried) {
  const intro::test::TempDir dir("cli_empty");
  const std::filesystem::path& empty = dir.path;
  ProgramRun r = RunWithoutDisplay({}, {"SDL_VIDEODRIVER=dummy"}, "", empty.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  const std::string here = (empty / "brutku.s3m").lexically_normal().string();
  const std::string installed =
      (std::filesystem::canonical(INTRO_BINARY).parent_path() / "../share/intro/brutku.s3m")
          .lexically_normal()
          .string();
  EXPECT_EQ(r.err, "MIDAS Error: File does not exist\nintro: the modules tried were " + here +
                       " and " + installed + "; choose another with --module FILE\n");
}

}  // namespace
