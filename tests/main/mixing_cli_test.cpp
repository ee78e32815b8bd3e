// --mixing and --stereo-separation through the real program: they change the
// recording's sound and nothing else, and a bad value is refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "support/program.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;

// The share of a 48 kHz stereo WAV's energy above 15 kHz: both channels
// through an 8th-order Butterworth high-pass there (four biquads).
double ShareAbove15k(const std::vector<std::uint8_t>& wav) {
  // These are the Q values of an 8th-order Butterworth filter split into second-order sections,
  // 1/(2 cos a) for a = 11.25, 33.75, 56.25 and 78.75 degrees. They belong together: changing one
  // alone spoils the flat passband.
  const double q[4] = {0.5098, 0.6013, 0.9000, 2.5629};
  const double w0 = 2 * std::numbers::pi * 15000.0 / 48000.0;
  double total = 0, high = 0;
  for (int side = 0; side < 2; ++side) {
    std::array<std::array<double, 4>, 4> state{};  // x1 x2 y1 y2 per biquad
    // Samples start after a 44-byte header. The right channel begins two bytes later, and a step
    // of 4 skips one 16-bit stereo frame. Testing at + 1 keeps the high byte in range when the
    // data ends early.
    for (std::size_t at = 44 + 2 * static_cast<std::size_t>(side); at + 1 < wav.size(); at += 4) {
      // The cast restores the sign of the little-endian pair: FF FF is 65535 as an int, and -1 as
      // a sample.
      double x = static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8));
      total += x * x;
      for (int b = 0; b < 4; ++b) {
        const double alpha = std::sin(w0) / (2 * q[b]), c = std::cos(w0), a0 = 1 + alpha;
        const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0;
        const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        auto& s = state[static_cast<std::size_t>(b)];
        const double y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
        // The right side is built from the old values before it is assigned, so s[0] and s[2] move
        // into the older slots intact.
        s = {x, s[0], y, s[2]};
        x = y;
      }
      high += x * x;
    }
  }
  // Silence, or a file with no samples, gives 0 instead of dividing by zero.
  return total > 0 ? high / total : 0;
}

class MixingCli : public ::testing::Test {
 protected:
  // Seed, rate, length and module are the same in every call, so a difference between two
  // recordings comes from the mixing options. The folder name is relative and lands in cwd, where
  // the program runs.
  test::ProgramRun Record(const std::string& dir, const std::string& mixing) {
    std::vector<std::string> argv = test::Command(
        INTRO_BINARY, "--seed 12:34:56.78 --fps 10 --to 12 --module " SOUNDTRACK_MODULE " --record " + dir);
    const std::vector<std::string> more = test::Command("", mixing);
    // The first element is the slot of the program's name, which argv already has.
    argv.insert(argv.end(), more.begin() + 1, more.end());
    return test::RunProgram(argv, {cwd.path, {}});
  }
  // GoogleTest builds a new fixture for each test, so recordings of one test never meet those of
  // another.
  TempDir cwd;
};

TEST_F(MixingCli, OnlyTheSoundChanges) {
  const test::ProgramRun base = Record("sinc", "");
  ASSERT_EQ(base.code, 0) << base.err;
  const auto timeline = ReadBytes(cwd.path / "sinc" / "timeline.tsv");
  const auto audio = ReadBytes(cwd.path / "sinc" / "audio.wav");
  // Twelve seconds are recorded and more than eleven are required, 2112044 bytes with the header,
  // so that the comparisons below can't pass on a nearly empty file.
  ASSERT_GT(audio.size(), 44u + 4u * 48000u * 11u);
  const double base_share = ShareAbove15k(audio);
  const struct { const char* dir; const char* args; } cases[] = {
      {"nearest", "--mixing nearest"},
      {"linear", "--mixing linear"},
      {"cubic", "--mixing cubic"},
      {"mono", "--stereo-separation 0"},
      {"wide", "--mixing sinc --stereo-separation 200"},
  };
  for (const auto& c : cases) {
    const test::ProgramRun run = Record(c.dir, c.args);
    ASSERT_EQ(run.code, 0) << c.args << ": " << run.err;
    EXPECT_EQ(ReadBytes(cwd.path / c.dir / "timeline.tsv"), timeline) << c.args;
    const auto other = ReadBytes(cwd.path / c.dir / "audio.wav");
    EXPECT_EQ(other.size(), audio.size()) << c.args;
    // Equal size with different bytes shows that the option reached the mixer and left the length
    // alone.
    EXPECT_NE(other, audio) << c.args;
    // Without interpolation the images of every note fill the top octave.
    if (std::string(c.dir) == "nearest") {
      EXPECT_GT(ShareAbove15k(other), 1.5 * base_share);
    }
  }
  // Given as the defaults are, the same file.
  ASSERT_EQ(Record("same", "--mixing sinc --stereo-separation 100").code, 0);
  EXPECT_EQ(ReadBytes(cwd.path / "same" / "audio.wav"), audio);
}

TEST_F(MixingCli, BadValuesAreRefused) {
  const struct { const char* args; const char* message; } cases[] = {
      {"--mixing none", "--mixing takes nearest, linear, cubic or sinc, not 'none'"},
      {"--mixing 8", "--mixing takes nearest, linear, cubic or sinc, not '8'"},
      {"--stereo-separation 201", "--stereo-separation takes a whole number from 0 to 200, not '201'"},
      {"--stereo-separation -1", "--stereo-separation takes a whole number from 0 to 200, not '-1'"},
  };
  for (const auto& c : cases) {
    const test::ProgramRun run = test::RunProgram(test::Command(INTRO_BINARY, c.args), {cwd.path, {}});
    EXPECT_EQ(run.code, 2) << c.args;
    // The message is searched for, not compared whole, as stderr holds more than this text.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace intro
