// `--record DIR --stems` through the real program: a WAV per channel that
// sounds, named by its number and first instrument, as long as audio.wav,
// adding up to it; audio.wav the same as without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "music/fixtures.h"
#include "music/stems.h"
#include "support/program.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;

// Both stereo channels come back interleaved in one vector, left as they lie in the file, so two
// entries make one moment of sound. A file of 44 bytes or less gives an empty vector.
std::vector<std::int16_t> Samples(const fs::path& wav) {
  const auto bytes = ReadBytes(wav);
  std::vector<std::int16_t> s;
  // Audio data starts after the 44-byte header, low byte first: bytes 0x34 0x12 become 0x1234.
  // Testing at + 1 keeps an odd last byte from being read as half a sample.
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
    s.push_back(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)));
  return s;
}

// Seventeen entries of 32 rows (the show ends at 16, some 7.5 s in), notes
// on channels 1, 2 and 4 of four, by instruments with names a file cannot
// take as they are; channel 3 stays silent.
void WriteSong(const fs::path& path) {
  std::vector<std::uint8_t> orders;
  for (int i = 0; i < 17; ++i) orders.push_back(static_cast<std::uint8_t>(i % 3));
  s3m::Module m = fixtures::FastSong(orders, 32);
  m.samples[0].name = "tone/lead";
  s3m::Sample low = fixtures::Tone(true, 0.4);
  low.name = "Bass: low";
  s3m::Sample high = fixtures::Tone(false, 0.3);
  high.name = "..";
  // The order of these two calls matters: instruments are numbered from 1, so low becomes 2 and
  // high 3, the numbers the cells below use.
  m.samples.push_back(low);
  m.samples.push_back(high);
  for (auto& pattern : m.patterns) {
    // r takes 2, 10, 18 and 26, and the second note falls one row later, at most row 27 of 32.
    // Cell indexes count from 0, so [1] is channel 2 and [3] is channel 4.
    for (int r = 2; r < 32; r += 8) {
      s3m::Cell& c = pattern.rows[static_cast<std::size_t>(r)][1];
      c.note = s3m::Note(3, 5);
      c.instrument = 2;
      s3m::Cell& d = pattern.rows[static_cast<std::size_t>(r + 1)][3];
      d.note = s3m::Note(5, 0);
      d.instrument = 3;
    }
  }
  fixtures::WriteFile(path, s3m::Write(m));
}

class StemsCli : public ::testing::Test {
 protected:
  // Runs in cwd, so the relative paths in args and the module name resolve inside the test's own
  // directory.
  test::ProgramRun Intro(const std::string& args) {
    return test::RunProgram(test::Command(INTRO_BINARY, args), {cwd.path, {}});
  }
  TempDir cwd;
};

TEST_F(StemsCli, OneFilePerSoundingChannelAddingUpToTheMix) {
  WriteSong(cwd.path / "song.s3m");
  // Both runs share these words, which leaves --stems and the directory name as the only
  // differences. The sum check further down relies on linear mixing.
  const std::string args = " --seed 01:02:03.04 --fps 25 --module song.s3m --mixing linear";
  const test::ProgramRun with = Intro("--record with --stems" + args);
  const test::ProgramRun without = Intro("--record without" + args);
  ASSERT_EQ(with.code, 0) << with.err;
  ASSERT_EQ(without.code, 0) << without.err;
  EXPECT_EQ(ReadBytes(cwd.path / "with" / "audio.wav"), ReadBytes(cwd.path / "without" / "audio.wav"));
  EXPECT_FALSE(fs::exists(cwd.path / "without" / "stems"));

  // Directory order is unspecified, so the names go into a set; comparing whole sets also fails on
  // an extra file, such as one for silent channel 3.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(cwd.path / "with" / "stems")) names.insert(e.path().filename().string());
  // The number is the channel's, not the instrument's: channel 4 plays instrument 3, whose name
  // ".." has nothing usable and becomes "channel".
  EXPECT_EQ(names, (std::set<std::string>{"01-tone_lead.wav", "02-Bass_low.wav", "04-channel.wav"}));

  const std::vector<std::int16_t> mix = Samples(cwd.path / "with" / "audio.wav");
  // More than five seconds of stereo, 480000 samples. It also guarantees the 44 header bytes
  // copied below.
  ASSERT_GT(mix.size(), 2u * 48000u * 5u);
  const auto mix_bytes = ReadBytes(cwd.path / "with" / "audio.wav");
  const std::vector<std::uint8_t> header(mix_bytes.begin(), mix_bytes.begin() + 44);
  // Summed in int because three 16-bit stems can reach 98301, beyond what int16_t holds.
  std::vector<int> sum(mix.size(), 0);
  for (const std::string& name : names) {
    const auto wav = ReadBytes(cwd.path / "with" / "stems" / name);
    EXPECT_EQ(wav.size(), 44 + 2 * mix.size()) << name;
    // Stops the test before begin() + 44 could run past the end; the size check above only records
    // a failure.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::vector<std::uint8_t>(wav.begin(), wav.begin() + 44), header) << name;
    const std::vector<std::int16_t> stem = Samples(cwd.path / "with" / "stems" / name);
    bool sounds = false;
    for (std::size_t i = 0; i < stem.size() && i < sum.size(); ++i) {
      sum[i] += stem[i];
      sounds = sounds || stem[i] != 0;
    }
    EXPECT_TRUE(sounds) << name;
  }
  // One unit for each stem and one for the mix: 4 with three stems.
  const int tolerance = static_cast<int>(names.size()) + 1;
  std::size_t off = 0;
  for (std::size_t i = 0; i < mix.size(); ++i) off += std::abs(sum[i] - mix[i]) > tolerance;
  EXPECT_LE(off, mix.size() / 1000) << off << " of " << mix.size() << " samples";
}

// An excerpt's stems are the excerpt's; --stems needs --record.
TEST_F(StemsCli, ExcerptsAndRefusals) {
  WriteSong(cwd.path / "song.s3m");
  const test::ProgramRun part = Intro("--record part --stems --from 3 --to 5 --seed 01:02:03.04 --fps 25 --module song.s3m");
  ASSERT_EQ(part.code, 0) << part.err;
  const auto mix = ReadBytes(cwd.path / "part" / "audio.wav");
  // Two seconds at 48000 frames of 4 bytes, plus the header: 384044 bytes.
  EXPECT_EQ(mix.size(), 44u + 4u * 48000u * 2u);
  for (const auto& e : fs::directory_iterator(cwd.path / "part" / "stems"))
    EXPECT_EQ(fs::file_size(e.path()), mix.size()) << e.path();

  const test::ProgramRun video = Intro("--video v.mkv --stems --module song.s3m");
  EXPECT_EQ(video.code, 2);
  EXPECT_NE(video.err.find("--stems needs --record DIR"), std::string::npos) << video.err;
  const test::ProgramRun live = Intro("--stems");
  EXPECT_EQ(live.code, 2) << live.err;
  EXPECT_FALSE(fs::exists(cwd.path / "v.mkv"));
}

TEST(Stems, SafeFileNames) {
  // A run of unsuitable characters turns into one underscore (": " in "Bass: low"), but is dropped
  // at either end, as are leading dots; dots inside a name stay. With nothing left, the name is
  // "channel".
  const struct { const char* name; const char* safe; } cases[] = {
      {"kick", "kick"}, {"closed hat", "closed_hat"}, {"Bass: low", "Bass_low"},
      {"  pad  ", "pad"}, {"a/b\\c", "a_b_c"}, {"..", "channel"}, {"", "channel"},
      {".hidden", "hidden"}, {"v1.2-x_y", "v1.2-x_y"}, {"\xe4\xe4ni", "ni"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace intro
