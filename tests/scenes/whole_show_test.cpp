// The whole show through RunShow on the null platform, the virtual clock
// and the scripted song: the sequence of presented frames, the jumps, the
// console lines, and a checksum of every frame against a committed list.
//
// tests/scenes/golden_frames.txt holds one line per presented frame: its
// index, its label and the FNV-1a 64 checksum of its 64000 bytes, for the
// fixed seed 12:34:56.78 and the default scripted song. Regenerate it only when
// a change is meant to change pixels, and say so in the commit:
//   INTRO_WRITE_GOLDEN=1 build-dir/tests/scenes/tests_scenes --gtest_filter='WholeShow.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/sequence.h"
#include "music/scripted_music.h"
#include "support/scripted_platform.h"
#include "scene_test_support.h"
#include "support/checksum.h"

namespace intro {
namespace {

// Passes everything on to the scripted song and notes the jumps.
class NotedMusic final : public Music {
 public:
  NotedMusic(std::unique_ptr<Music> inner, std::vector<std::int16_t>& jumps)
      : inner_(std::move(inner)), jumps_(jumps) {}
  void SetPosition(std::int16_t n) override {
    jumps_.push_back(n);
    inner_->SetPosition(n);
  }
  MusicInfo GetInfo() override { return inner_->GetInfo(); }
  void Stop() override { inner_->Stop(); }

 private:
  std::unique_ptr<Music> inner_;
  std::vector<std::int16_t>& jumps_;
};

struct ShowRun {
  VirtualClock clock;
  ScriptedPlatform platform{clock};
  std::ostringstream out, err;
  std::vector<std::int16_t> jumps;
  std::vector<std::uint64_t> checksums;
  int code = -1;

  explicit ShowRun(ScriptedPlatform::EscapeFn escape = nullptr, ScriptedSong song = {}) {
    platform.set_escape(std::move(escape));
    platform.set_on_present([this](std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette&,
                                   FrameSource) {
      checksums.push_back(test::Fnv1a64(screen));
    });
    ShowSetup setup;
    setup.platform = &platform;
    setup.start_music = [this, song](bool) {
      return MusicStart{std::make_unique<NotedMusic>(MakeScriptedMusic(clock, song), jumps), ""};
    };
    setup.seed = TimeOfDay{12, 34, 56, 78};
    setup.out = &out;
    setup.err = &err;
    code = RunShow(setup);
  }

  // The labels as runs; a transition (stripes then blur) counts as one "T".
  std::vector<std::pair<std::string, int>> Runs() const {
    std::vector<std::pair<std::string, int>> runs;
    const auto& labels = platform.labels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
      std::string name = FrameSourceName(labels[i]);
      if (labels[i] == FrameSource::TransitionStripes && i + 1 < labels.size() &&
          labels[i + 1] == FrameSource::TransitionBlur) {
        name = "T";
        ++i;
      }
      if (!runs.empty() && runs.back().first == name)
        ++runs.back().second;
      else
        runs.emplace_back(name, 1);
    }
    return runs;
  }
};

using Runs = std::vector<std::pair<std::string, int>>;

const char kLines[] = "blah\nlyhtypylv\xc3\xa4s on soijakastike\nkauhee kiire.. yh...\n";

// The runs of the given 3D scenes and tunnel are variable; the rest is fixed.
Runs Expected(int object, int landscape, int tunnel, int title = 206) {
  return {{"mode", 1},       {"title", title}, {"T", 2},         {"clear", 1}, {"object", object},
          {"T", 4},          {"clear", 1},     {"landscape", landscape}, {"T", 18}, {"tunnel", tunnel}};
}

class WholeShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { complete_ = new ShowRun(); }
  static void TearDownTestSuite() { delete complete_; }
  static ShowRun* complete_;
};
ShowRun* WholeShow::complete_ = nullptr;

TEST_F(WholeShow, CompleteRun) {
  const ShowRun& run = *complete_;
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out.str(), kLines);
  EXPECT_EQ(run.err.str(), "");
  EXPECT_EQ(run.jumps, (std::vector<std::int16_t>{3, 8}));
  const Runs runs = run.Runs();
  ASSERT_EQ(runs.size(), 10u);
  EXPECT_EQ(runs, Expected(runs[4].second, runs[7].second, runs[9].second));
  // 8 frames a row, 512 an order: the object scene waits from order 8 to 11,
  // the landscape from 11 to 13, the tunnel from 13 to 16.
  EXPECT_GT(runs[4].second, 1400);
  EXPECT_GT(runs[7].second, 900);
  EXPECT_GT(runs[9].second, 1400);
  EXPECT_EQ(run.platform.retraces(), runs[4].second);  // only the warped ring waits
}

TEST_F(WholeShow, EveryFrameMatchesTheGoldenList) {
  const ShowRun& run = *complete_;
  const auto path = std::filesystem::path(__FILE__).parent_path() / "golden_frames.txt";
  std::ostringstream now;
  for (std::size_t i = 0; i < run.checksums.size(); ++i)
    now << i << ' ' << FrameSourceName(run.platform.labels()[i]) << ' ' << std::hex << std::setw(16)
        << std::setfill('0') << run.checksums[i] << std::dec << '\n';
  if (std::getenv("INTRO_WRITE_GOLDEN")) {
    std::ofstream(path) << now.str();
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << "missing " << path;
  std::vector<std::string> want, got;
  for (std::string line; std::getline(file, line);) want.push_back(line);
  std::istringstream in(now.str());
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    ASSERT_EQ(got[i], want[i]) << "first frame that differs";
}

// Every scene that reads ESC ends at its first test; transitions, both cloud
// textures and both square passes still run, and so does the shutdown.
TEST(WholeShowEscape, HeldFromTheStart) {
  ShowRun run([](std::int64_t) { return true; });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out.str(), kLines);
  EXPECT_EQ(run.Runs(), Expected(1, 1, 1, 1));
  EXPECT_EQ(run.jumps, std::vector<std::int16_t>{3});
}

// ESC seen once in the second word period: no jump to order 8, so the warped
// ring scene waits for order 11 from where the song got to (order 3 and a bit),
// some 7 orders instead of 3.
TEST(WholeShowEscape, DuringTheTitleBeforeTheFifthWord) {
  ShowRun run([](std::int64_t frames) { return frames == 50; }, ScriptedSong{17, 1});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.jumps, std::vector<std::int16_t>{3});
  const Runs runs = run.Runs();
  ASSERT_EQ(runs.size(), 10u);
  EXPECT_EQ(runs[1], (std::pair<std::string, int>{"title", 49}));
  EXPECT_GT(runs[4].second, 6 * 64);
  EXPECT_EQ(run.out.str(), kLines);
}

}  // namespace
}  // namespace intro
