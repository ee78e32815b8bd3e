// The song along the virtual clock: order and row advance, wrap, jump, and
// the soundtrack is the same on every run.
#include <gtest/gtest.h>

#include <filesystem>

#include "music/fixtures.h"
#include "support/temp_dir.h"
#include "music/recorded_music.h"

namespace intro {
namespace {

namespace fs = std::filesystem;

struct CollectSink final : AudioSink {
  std::vector<std::int16_t> samples;
  void Write(std::span<const std::int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
  }
};

class Recorded : public ::testing::Test {
 protected:

  // Starts the module along clock_ (70 frames a second, from frame 0).
  std::unique_ptr<Music> Start(const s3m::Module& module) {
    const fs::path path = dir_ / "song.s3m";
    fixtures::WriteFile(path, s3m::Write(module));
    MusicStart start = StartRecordedMusic(path.string(), clock_, sink_);
    EXPECT_TRUE(start.music) << start.error;
    return std::move(start.music);
  }

  // The order positions met while the clock advances by frames, each run of
  // equal positions once; rows checked to step by one within a position.
  std::vector<int> Walk(Music& music, int frames) {
    std::vector<int> visited;
    MusicInfo last = music.GetInfo();
    visited.push_back(last.position);
    for (int i = 0; i < frames; ++i) {
      ++clock_.frames;
      const MusicInfo now = music.GetInfo();
      if (now.position != last.position || now.row < last.row) {
        visited.push_back(now.position);
        EXPECT_EQ(now.row, 0) << "frame " << clock_.frames;
      } else {
        EXPECT_LE(now.row - last.row, 1) << "frame " << clock_.frames;
        EXPECT_GE(now.row, last.row) << "frame " << clock_.frames;
      }
      last = now;
    }
    return visited;
  }

  test::TempDir temp_{"recorded"};
  const fs::path& dir_ = temp_.path;
  VirtualClock clock_;
  CollectSink sink_;
};

// 16 rows of 960 frames a pattern: 0.32 s, 22.4 clock frames an order entry.
TEST_F(Recorded, PlaysInOrderAndWraps) {
  auto music = Start(fixtures::FastSong({0, 1, 2}, 16));
  EXPECT_EQ(Walk(*music, 160), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));
}

TEST_F(Recorded, EndMarkerInTheMiddleWrapsToZero) {
  auto music = Start(fixtures::FastSong({0, 1, 255, 2, 254, 1}, 16));
  EXPECT_EQ(Walk(*music, 100), (std::vector<int>{0, 1, 0, 1, 0}));
}

// A jump past an end marker plays on to the end of the list, then wraps to 0
// (not back to the first entry after the marker).
TEST_F(Recorded, AfterAJumpPastAnEndMarkerTheSongWrapsToZero) {
  auto music = Start(fixtures::FastSong({0, 255, 1, 254, 2, 255}, 16));
  music->SetPosition(2);
  EXPECT_EQ(Walk(*music, 100), (std::vector<int>{2, 4, 0, 0, 0}));
}

TEST_F(Recorded, JumpsReportAtOnceAndPlayFromRowZero) {
  auto music = Start(fixtures::FastSong({0, 254, 1, 255, 2, 254, 255, 255}, 16));
  const struct {
    std::int16_t n;
    std::uint16_t expected;
  } cases[] = {{2, 2}, {1, 2}, {3, 4}, {5, 0}, {6, 0}, {8, 0}, {300, 0}, {-1, 0}, {4, 4}};
  for (const auto& c : cases) {
    clock_.frames += 5;  // somewhere inside a pattern
    ASSERT_NE(music->GetInfo().row, 0);
    music->SetPosition(c.n);
    const MusicInfo at = music->GetInfo();
    EXPECT_EQ(at.position, c.expected) << c.n;
    EXPECT_EQ(at.row, 0) << c.n;
    // Row 0 lasts 960 samples (1.4 clock frames); the next ones follow it.
    ++clock_.frames;
    EXPECT_EQ(music->GetInfo().row, 0) << c.n;
    clock_.frames += 2;
    EXPECT_EQ(music->GetInfo().row, 2) << c.n;
    EXPECT_EQ(music->GetInfo().position, c.expected) << c.n;
  }
}

TEST_F(Recorded, StopRendersToTheClocksEndOnce) {
  auto music = Start(fixtures::FastSong({0, 1}));
  clock_.frames = 7;
  music->GetInfo();
  EXPECT_EQ(sink_.samples.size(), 2u * 4800);
  clock_.frames = 701;  // 10 s and a bit: several render chunks
  music->Stop();
  EXPECT_EQ(sink_.samples.size(), 2u * static_cast<std::size_t>(clock_.SampleAt(48000)));
  clock_.frames = 900;
  music->Stop();
  music->GetInfo();
  EXPECT_EQ(sink_.samples.size(), 2u * 480686);
}

// The soundtrack: the same samples on every run, audible, never at full scale.
TEST_F(Recorded, SameSamplesEveryRunAudibleNotClipped) {
  std::vector<std::int16_t> runs[2];
  for (auto& run : runs) {
    sink_.samples.clear();
    clock_.frames = 0;
    auto music = Start(fixtures::Song({0, 1, 2}));
    music->SetPosition(1);
    clock_.frames = 350;
    music->Stop();
    run = sink_.samples;
  }
  EXPECT_EQ(runs[0], runs[1]);
  double sum = 0;
  int peak = 0;
  for (const std::int16_t v : runs[0]) {
    sum += static_cast<double>(v) * v;
    peak = std::max(peak, std::abs(int{v}));
  }
  const double rms = std::sqrt(sum / static_cast<double>(runs[0].size()));
  EXPECT_GT(rms, 500.0);
  EXPECT_LT(peak, 32767);
}

TEST(RecordedStart, FailureCarriesTheMessage) {
  VirtualClock clock;
  CollectSink sink;
  const MusicStart start = StartRecordedMusic("/nonexistent/brutku.s3m", clock, sink);
  EXPECT_EQ(start.music, nullptr);
  EXPECT_EQ(start.error, "File does not exist");
}

}  // namespace
}  // namespace intro
