// The live song steered through an output of the test's own, which counts
// what it is told: where a run of the show unseen (the song following the
// show's virtual clock) hands the song back to the output.
#include <gtest/gtest.h>

#include <string>

#include "base/timing.h"
#include "music/fixtures.h"
#include "music/module_player.h"
#include "run/steered_music.h"

namespace intro {
namespace {

// Pulls nothing itself: its heard frame is the last of the frames it was
// told were rendered elsewhere.
class CountingOutput final : public AudioOutputControl {
 public:
  explicit CountingOutput(std::int64_t& skipped) : skipped_(skipped) {}
  std::int64_t HeardFrame() override { return skipped_ - 1; }
  void Hold(bool) override {}
  void Skip(std::int64_t frames) override { skipped_ += frames; }
  void SetVolume(int) override {}
  void Close() override {}

 private:
  std::int64_t& skipped_;
};

std::unique_ptr<LiveSong> FixtureSong() {
  std::string error;
  const std::vector<std::uint8_t> bytes = fixtures::SongBytes({0, 1, 2});
  std::unique_ptr<ModulePlayer> player = ModulePlayer::Open(bytes, error);
  EXPECT_TRUE(player) << error;
  return std::make_unique<LiveSong>(std::move(player));
}

// The show asks the song once a frame, then presents the frame (the clock
// moves on); after the last frame of the run unseen the viewer lets the
// song go. The output then goes on from that frame's time, as a recording
// of the same frames has played the song up to it: the song's played frames
// neither go back nor jump when it is let go.
TEST(SteeredSong, ALetGoAfterARunUnseenGoesOnFromTheFrameShown) {
  for (const int frames : {1, 2, 35, 71}) {
    SCOPED_TRACE(frames);
    std::int64_t skipped = 0;
    SteeredMusic music(FixtureSong(), std::make_unique<CountingOutput>(skipped), true);
    VirtualClock clock;  // the recording's rate
    music.Follow(&clock);
    for (int f = 0; f < frames; ++f) {
      music.GetInfo();
      ++clock.frames;  // the frame's present
    }
    const std::int64_t song_at = clock.SampleAt(kAudioRate);
    EXPECT_EQ(music.PlayedFrames(), song_at);
    music.Follow(nullptr);
    EXPECT_EQ(skipped, song_at) << "the output goes on from the frame before the one shown";
    EXPECT_EQ(music.PlayedFrames(), song_at);
  }
}

}  // namespace
}  // namespace intro
