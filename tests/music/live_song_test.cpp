// The live song against a clock the test sets: what GetInfo answers for the
// frame heard, before anything is heard, ahead of the pulls, and across a jump
// whose queued frames were rendered before it.
#include "music/live_song.h"

#include <gtest/gtest.h>

#include <vector>

#include "music/fixtures.h"
#include "music/module_player.h"

namespace intro {
namespace {

struct SetClock final : AudioClock {
  std::int64_t frame = -1;
  std::int64_t HeardFrame() override { return frame; }
};

// FastSong: 16 rows an order entry, 960 frames a row at 48 kHz.
constexpr int kRowFrames = 960;

std::unique_ptr<LiveSong> Open(const std::vector<std::uint8_t>& orders) {
  std::string error;
  auto player = ModulePlayer::Open(s3m::Write(fixtures::FastSong(orders, 16)), error);
  EXPECT_TRUE(player) << error;
  return std::make_unique<LiveSong>(std::move(player));
}

void PullFrames(LiveSong& song, int frames) {
  std::vector<std::int16_t> buffer(2 * 512);
  for (int done = 0; done < frames; done += 512)
    song.Pull(std::span<std::int16_t>(buffer.data(), 2 * std::min(512, frames - done)));
}

TEST(LiveSong, AnswersForTheFrameHeardNotTheFrameRendered) {
  auto song = Open({0, 1, 2});
  SetClock clock;
  song->set_clock(&clock);
  PullFrames(*song, 20 * kRowFrames);  // well past order 1
  const struct {
    std::int64_t heard;
    std::uint16_t position, row;
  } cases[] = {
      {-1, 0, 0},                      // nothing heard yet: the start
      {0, 0, 0},
      {3 * kRowFrames + 100, 0, 3},
      {16 * kRowFrames + 5, 1, 0},     // into the second entry
      {19 * kRowFrames + 959, 1, 3},
      {20 * kRowFrames + 4000, 1, 3},  // ahead of what was pulled: the newest mark
  };
  for (const auto& c : cases) {
    clock.frame = c.heard;
    const MusicInfo info = song->GetInfo();
    EXPECT_EQ(info.position, c.position) << "heard " << c.heard;
    EXPECT_EQ(info.row, c.row) << "heard " << c.heard;
  }
}

TEST(LiveSong, AJumpCountsAtOnceForWhatWasQueuedBeforeIt) {
  auto song = Open({0, 1, 2});
  SetClock clock;
  song->set_clock(&clock);
  PullFrames(*song, 4 * kRowFrames);
  clock.frame = 2 * kRowFrames;  // rows 2 and 3 still queued
  song->SetPosition(2);
  EXPECT_EQ(song->GetInfo().position, 2);
  EXPECT_EQ(song->GetInfo().row, 0);
  PullFrames(*song, 2 * kRowFrames);
  clock.frame = 5 * kRowFrames + 10;  // one row into the jump's own frames
  EXPECT_EQ(song->GetInfo().position, 2);
  EXPECT_EQ(song->GetInfo().row, 1);
}

TEST(LiveSong, AfterTheStopPullsAreSilentAndTheAnswerHolds) {
  auto song = Open({0, 1, 2});
  SetClock clock;
  song->set_clock(&clock);
  PullFrames(*song, 17 * kRowFrames);
  song->Stop();
  song->Stop();
  std::vector<std::int16_t> out(256, 7);
  song->Pull(out);
  EXPECT_EQ(out, std::vector<std::int16_t>(256, 0));
  clock.frame = 17 * kRowFrames - 1;
  const MusicInfo after = song->GetInfo();
  EXPECT_EQ(after.position, 1);
  clock.frame = 0;  // the clock no longer matters
  EXPECT_EQ(song->GetInfo().position, after.position);
  EXPECT_EQ(song->GetInfo().row, after.row);
}

}  // namespace
}  // namespace intro
