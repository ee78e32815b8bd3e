// `intro --record` through the real program: the same seed twice gives the
// same files, the usage errors, the directory rules, a song that never lets
// the show end, and what a signal leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "music/fixtures.h"
#include "support/program.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;

using test::ProgramRun;

// The program run in cwd with the words of args, then the arguments of more.
ProgramRun Intro(const TempDir& cwd, const std::string& args, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = test::Command(INTRO_BINARY, args);
  argv.insert(argv.end(), more.begin(), more.end());
  return test::RunProgram(argv, {cwd.path, {}});
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

std::vector<std::vector<std::string>> Timeline(const fs::path& dir) {
  std::ifstream timeline(dir / "timeline.tsv");
  std::string line;
  std::vector<std::vector<std::string>> rows;
  std::getline(timeline, line);
  while (std::getline(timeline, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// A recording from the start at `fps` frames a second, stopped anywhere:
// frames 1 to K and no other, K timeline lines, and round(K * 48000 / fps)
// samples with a header that says so. Returns K.
std::size_t ExpectConsistent(const fs::path& dir, int fps) {
  std::size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(dir / "frames")) pngs += e.is_regular_file();
  for (std::size_t k = 1; k <= pngs; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.png", k);
    EXPECT_TRUE(fs::exists(dir / "frames" / name)) << name;
  }
  EXPECT_EQ(Timeline(dir).size(), pngs);
  const auto wav = ReadBytes(dir / "audio.wav");
  EXPECT_GE(wav.size(), 44u);
  const std::uint32_t data = wav[40] | (wav[41] << 8) | (wav[42] << 16) | (std::uint32_t{wav[43]} << 24);
  EXPECT_EQ(data, wav.size() - 44);
  EXPECT_EQ(data / 4, static_cast<std::uint32_t>((48000 * pngs * 2 + fps) / (2 * fps)));
  return pngs;
}

// Order entries 0 .. count-1 over three patterns of `rows` rows of 20 ms: a
// song that goes round in count * rows * 0.02 s.
void WriteShortSong(const fs::path& path, int count, int rows = 8) {
  std::vector<std::uint8_t> orders;
  for (int i = 0; i < count; ++i) orders.push_back(static_cast<std::uint8_t>(i % 3));
  fixtures::WriteFile(path, s3m::Write(fixtures::FastSong(orders, rows)));
}

class RecordCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(INTRO_BINARY)) << INTRO_BINARY << " is not built";
  }
  TempDir cwd;
};

// The whole show, on a song of 17 entries of 0.64 s that lets it end some
// 7.5 s in (the title counts frames: some 2.4 s whatever the song).
TEST_F(RecordCli, SameSeedRecordsTheSameFilesTwice) {
  WriteShortSong(cwd.path / "song.s3m", 17, 32);
  // 25 output frames a second keep the test quick; the show runs on its own
  // clock of 70 frames a second whatever the output rate.
  const std::string args = " --seed 01:02:03.04 --fps 25 --module song.s3m";
  const ProgramRun a = Intro(cwd, "--record a" + args);
  const ProgramRun b = Intro(cwd, "--record out/b" + args);
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(a.out, "blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n");
  EXPECT_NE(a.err.find("ffmpeg -framerate 25 -i a/frames/%06d.png -i a/audio.wav"),
            std::string::npos) << a.err;

  std::size_t files = 0, pngs = 0;
  for (const auto& e : fs::recursive_directory_iterator(cwd.path / "a")) {
    if (!e.is_regular_file()) continue;
    ++files;
    pngs += e.path().extension() == ".png";
    const fs::path twin = cwd.path / "out" / "b" / fs::relative(e.path(), cwd.path / "a");
    ASSERT_EQ(ReadBytes(e.path()), ReadBytes(twin)) << twin;
  }
  EXPECT_EQ(files, pngs + 2);

  const auto rows = Timeline(cwd.path / "a");
  ASSERT_EQ(rows.size(), pngs);
  ASSERT_GT(rows.size(), 150u);
  EXPECT_EQ(a.err.find("recorded " + std::to_string(pngs) + " frames"), 7u) << a.err;
  // The song's cues on the show's clock: the jump to 3 before the title, to 8
  // at its fifth word (show frame 166: output frame 59 shows 165, 60 shows
  // 168; the song has got from 3 to 6 by then), and the finale ending at 16,
  // the 8 entries from 8 to 16 (5.12 s) after the jump.
  EXPECT_EQ(rows[1][2], "3");
  EXPECT_EQ(rows[58][2], "6");
  EXPECT_EQ(rows[59][2], "8");
  EXPECT_EQ(rows.back()[2], "16");
  EXPECT_EQ(rows.back()[4], "tunnel");
  EXPECT_NEAR(std::stod(rows.back()[1]), 168 / 70.0 + 5.12, 0.04) << "within an output frame";
  // The soundtrack runs to where the song stopped: into the last frame.
  const auto wav = ReadBytes(cwd.path / "a" / "audio.wav");
  const double samples = static_cast<double>(wav.size() - 44) / 4;
  EXPECT_GT(samples, (pngs - 1) * 48000.0 / 25.0);
  EXPECT_LE(samples, pngs * 48000.0 / 25.0);
}

// The message, then a pointer to --help; nothing made.
TEST_F(RecordCli, UsageErrorsAreOneLineAndExitCode2AndLeaveNothing) {
  const std::string fps = "--fps takes a number above 0 and up to 1000, with at most 6 decimals, when recording, not ";
  const std::string time = " takes a time in the show, seconds (12.5) or M:SS.ss (1:02.25), or a scene"
                           " (title, ring, landscape, tunnel, plasma), not ";
  const struct {
    const char* args;
    std::string message;
  } cases[] = {
      {"--record r --fps 0", fps + "'0'"},
      {"--record r --fps 1001", fps + "'1001'"},
      {"--record r --fps -1", fps + "'-1'"},
      {"--record r --fps abc", fps + "'abc'"},
      {"--record r --fps 1e2", fps + "'1e2'"},
      {"--record r --fps 29.9700001", fps + "'29.9700001'"},
      {"--record r --from 5 --to 5", "--from 5 is not before --to 5"},
      {"--record r --from 1:00 --to 59.5", "--from 1:00 is not before --to 59.5"},
      {"--record r --from x", "--from" + time + "'x'"},
      {"--record r --to 1:60", "--to" + time + "'1:60'"},
      {"--record r --to -3", "--to" + time + "'-3'"},
      {"--from 5", "--from needs --record DIR or --video FILE"},
      {"--record r --to", "option --to needs a value"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = Intro(cwd, c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, "intro: " + c.message + "\nTry 'intro --help' for more information.\n") << c.args;
    EXPECT_FALSE(fs::exists(cwd.path / "r")) << c.args;
  }
}

TEST_F(RecordCli, ADirectoryInUseIsRefusedAndAModuleThatFailsLeavesNone) {
  fs::create_directory(cwd.path / "used");
  std::ofstream(cwd.path / "used" / "keep.txt") << "mine";
  const ProgramRun refused = Intro(cwd, "--record used --seed 01:02:03.04", {"--module", SOUNDTRACK_MODULE});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, "intro: used is not empty; a recording goes into a new or empty directory\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ReadBytes(cwd.path / "used" / "keep.txt").size(), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path / "used"), fs::directory_iterator()), 1);

  const ProgramRun missing = Intro(cwd, "--record new/rec --module nothing.s3m");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err.rfind("MIDAS Error: ", 0), 0u) << missing.err;
  EXPECT_EQ(missing.out, "") << "no blah";
  EXPECT_FALSE(fs::exists(cwd.path / "new")) << "no half-made recording";
}

// A song whose order list stops at entry 11 never lets the landscape (which
// ends at 13) end: the recording stops by itself, keeps what it has, says
// why in one line and how to record anyway.
TEST_F(RecordCli, ASongThatNeverEndsTheShowStopsTheRecording) {
  WriteShortSong(cwd.path / "short.s3m", 12);
  const ProgramRun r = Intro(cwd, "--record rec --fps 10 --seed 01:02:03.04 --module short.s3m");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("intro: the show cannot end: the landscape scene waits for order position 13", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("--to"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" in rec;"), std::string::npos) << r.err;
  const std::size_t frames = ExpectConsistent(cwd.path / "rec", 10);
  EXPECT_GT(frames, 30u);
  EXPECT_LT(frames, 200u) << "two rounds of the song of 1.92 s after the landscape began";
  EXPECT_EQ(Timeline(cwd.path / "rec").back()[4], "landscape");

  // With an end given the rule does not apply.
  const ProgramRun to = Intro(cwd, "--record to --fps 10 --to 20 --seed 01:02:03.04 --module short.s3m");
  EXPECT_EQ(to.code, 0) << to.err;
  EXPECT_EQ(ExpectConsistent(cwd.path / "to", 10), 199u);
}

TEST_F(RecordCli, AnExcerptPastTheShowsEndRecordsNothingAndSaysSo) {
  WriteShortSong(cwd.path / "full.s3m", 17);
  // Refused before anything is made or shown: the show's lines are not printed.
  for (const char* output : {"--record rec", "--video rec.mp4", "--video rec.mkv --record rec"}) {
    const ProgramRun r = Intro(cwd, std::string(output) + " --from 1:00 --module full.s3m");
    EXPECT_EQ(r.code, 1) << output << ": " << r.err;
    EXPECT_EQ(r.out, "") << output;
    EXPECT_EQ(r.err, "intro: --from 1:00 is past the show's end at 0:06.414; nothing was recorded\n")
        << output;
    for (const char* made : {"rec", "rec.mp4", "rec.mkv"}) EXPECT_FALSE(fs::exists(cwd.path / made)) << output;
  }
  // An excerpt that holds no output frame, with or without its start.
  const std::pair<const char*, const char*> empty[] = {
      {"--to 0.001", "before --to 0.001 at 70 fps"},
      {"--fps 10 --from 1.01 --to 1.05", "between --from 1.01 and --to 1.05 at 10 fps"},
  };
  for (const auto& [args, said] : empty) {
    const ProgramRun none = Intro(cwd, "--record rec --module full.s3m " + std::string(args));
    EXPECT_EQ(none.code, 1) << args;
    EXPECT_EQ(none.err, "intro: no output frame falls " + std::string(said) + "; nothing was recorded\n");
    EXPECT_EQ(none.out, "") << args;
    EXPECT_FALSE(fs::exists(cwd.path / "rec")) << args;
  }
}

// SIGTERM, or SIGHUP (a terminal closed), in the middle of a recording: the
// files hold the frames up to the stop, whole, and the exit code tells the
// signal.
TEST_F(RecordCli, ASignalLeavesAConsistentRecording) {
  WriteShortSong(cwd.path / "short.s3m", 12);
  const std::string module = (cwd.path / "short.s3m").string();
  for (const auto& [signal, code] : {std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    const std::string dir = (cwd.path / ("rec" + std::to_string(signal))).string();
    test::Program program({INTRO_BINARY, "--record", dir, "--to", "3600", "--module", module});
    ASSERT_TRUE(program.started());
    // Once some frames are there (the show cannot end before the hour is up).
    EXPECT_TRUE(program.WaitUntil([&] { return fs::exists(dir + "/frames") && Timeline(dir).size() >= 50; }));
    program.Signal(signal);
    const ProgramRun stopped = program.Finish();
    EXPECT_EQ(stopped.code, code) << signal;
    EXPECT_NE(stopped.err.find("cut short by a signal"), std::string::npos) << stopped.err;
    EXPECT_GE(ExpectConsistent(dir, 70), 50u) << signal;
  }
}

}  // namespace
}  // namespace intro
