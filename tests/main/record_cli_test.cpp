// `intro --record` through the real program and the generated soundtrack:
// the same seed twice gives the same files, and the directory rules hold.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;

// Built by appending: GCC 12 misreads "'" + string as an overlapping copy.
std::string Quote(const fs::path& p) {
  std::string quoted(1, '\'');
  quoted.append(p.string()).push_back('\'');
  return quoted;
}

struct ProgramRun {
  int code = -1;
  std::string out, err;
};

ProgramRun Intro(const TempDir& cwd, const std::string& args) {
  const std::string command = "cd " + Quote(cwd.path) + " && " + Quote(INTRO_BINARY) + " " +
                              args + " >stdout.txt 2>stderr.txt </dev/null";
  ProgramRun r;
  const int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream out, err;
  out << std::ifstream(cwd.path / "stdout.txt").rdbuf();
  err << std::ifstream(cwd.path / "stderr.txt").rdbuf();
  r.out = out.str();
  r.err = err.str();
  return r;
}

class RecordCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(INTRO_BINARY)) << INTRO_BINARY << " is not built";
  }
  TempDir cwd;
};

TEST_F(RecordCli, SameSeedRecordsTheSameFilesTwice) {
  const fs::path module = SOUNDTRACK_MODULE;
  ASSERT_TRUE(fs::exists(module)) << module << " is not generated";
  // 25 frames a second: the show's length is the song's, fewer frames keep
  // the test quick; the frame rate changes nothing but the frame count.
  const std::string args = "--seed 01:02:03.04 --fps 25 --module " + Quote(module);
  const ProgramRun a = Intro(cwd, "--record a " + args);
  const ProgramRun b = Intro(cwd, "--record out/b " + args);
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

  std::ifstream timeline(cwd.path / "a" / "timeline.tsv");
  std::string line;
  std::vector<std::vector<std::string>> rows;
  std::getline(timeline, line);
  while (std::getline(timeline, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), pngs);
  ASSERT_GT(rows.size(), 207u);
  EXPECT_EQ(a.err.find("recorded " + std::to_string(pngs) + " frames"), 7u) << a.err;
  // The song's cues: the jump to 3 before the title, to 8 at its fifth word,
  // and the finale ending at 16.
  EXPECT_EQ(rows[1][2], "3");
  EXPECT_EQ(rows[165][2], "8");
  EXPECT_EQ(rows[164][2] == "8", false);
  EXPECT_EQ(rows.back()[2], "16");
  EXPECT_EQ(rows.back()[4], "tunnel");
  // The soundtrack is as long as the frames, to the sample.
  const auto wav = ReadBytes(cwd.path / "a" / "audio.wav");
  EXPECT_EQ((wav.size() - 44) / 4, static_cast<std::size_t>(std::llround(pngs * 48000.0 / 25.0)));
}

TEST_F(RecordCli, ADirectoryInUseIsRefusedAndAModuleThatFailsLeavesNone) {
  fs::create_directory(cwd.path / "used");
  std::ofstream(cwd.path / "used" / "keep.txt") << "mine";
  const ProgramRun refused = Intro(cwd, "--record used --seed 01:02:03.04");
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("used is not empty"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ReadBytes(cwd.path / "used" / "keep.txt").size(), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path / "used"), fs::directory_iterator()), 1);

  const ProgramRun missing = Intro(cwd, "--record new/rec --module nothing.s3m");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err.rfind("MIDAS Error: ", 0), 0u) << missing.err;
  EXPECT_EQ(missing.out, "") << "no blah";
  EXPECT_FALSE(fs::exists(cwd.path / "new")) << "no half-made recording";
}

}  // namespace
}  // namespace intro
