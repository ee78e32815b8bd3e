// The live song against a clock the test sets: what GetInfo answers for the
// frame heard, before anything is heard, ahead of the pulls, and across a jump
// whose queued frames were rendered before it.
#include "music/live_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "music/fixtures.h"
#include "music/kept_song.h"
#include "music/module_player.h"
#include "music/recorded_music.h"
#include "support/temp_dir.h"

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

// Slowed to a quarter, the rows heard come four times as far apart.
TEST(LiveSong, TempoFactorStretchesTheRowsHeard) {
  auto song = Open({0, 1, 2});
  SetClock clock;
  song->set_clock(&clock);
  EXPECT_FALSE(song->SetTempoFactor(5));
  ASSERT_TRUE(song->SetTempoFactor(0.25));
  PullFrames(*song, 16 * kRowFrames);
  clock.frame = 16 * kRowFrames - 1;
  EXPECT_EQ(song->GetInfo().row, 3);
  EXPECT_EQ(song->GetInfo().position, 0);
  song->Stop();
  EXPECT_FALSE(song->SetTempoFactor(1));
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

// A kept song as a recording's run leaves it: the song rendered along a
// virtual clock, queried every frame, with a jump to order 2 at frame 40.
struct KeptRun {
  KeptSong kept;
  KeptRun() {
    const test::TempDir dir("kept");
    const std::string path = (dir.path / "song.s3m").string();
    fixtures::WriteFile(path, s3m::Write(fixtures::FastSong({0, 1, 2, 0}, 16)));
    SilentSink sink;
    VirtualClock clock;
    kept.budget_frames = 100 * 686;  // 100 frames of the show and a little
    MusicStart started = StartRecordedMusic(path, clock, sink, &kept);
    EXPECT_TRUE(started.music) << started.error;
    for (clock.frames = 0; clock.frames < 120; ++clock.frames) {
      started.music->GetInfo();
      if (clock.frames == 40) started.music->SetPosition(2);
    }
    started.music->Stop();
  }
};

// Played from a kept copy, the live song's own player renders nothing: a
// panel's speed, tempo and levels come from what the kept run noted where
// the song has got to, not from the player where it stopped.
TEST(LiveSong, AKeptSongTellsThePlayingWhereItHasGot) {
  const KeptRun run;
  const KeptSong& kept = run.kept;
  ASSERT_FALSE(kept.playing.empty());
  ASSERT_EQ(kept.levels.size(), kept.playing.size() * static_cast<std::size_t>(kept.channels));
  auto song = Open({0, 1, 2, 0});
  SetClock clock;
  song->set_clock(&clock);
  song->PlayKept(kept, 5000);
  std::vector<std::int16_t> pulled(2 * 6000);
  song->Pull(pulled);
  SongDetails got;
  ASSERT_TRUE(song->Describe(song->GetInfo(), 0, got));
  int speed = 0, tempo = 0;
  std::vector<float> levels;
  ASSERT_TRUE(kept.PlayingAt(5000 + 6000, speed, tempo, levels));
  EXPECT_EQ(got.speed, speed);
  EXPECT_EQ(got.tempo, tempo);
  EXPECT_EQ(got.levels, levels);
  EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0f) << "the song plays there";
  EXPECT_EQ(speed, 2);
  EXPECT_EQ(tempo, 250);
  EXPECT_FALSE(kept.PlayingAt(-1, speed, tempo, levels)) << "nothing before the first piece";
}

// The kept samples are at the song's own tempo: at another, the player
// goes on from the kept position at that tempo; back at 1, the kept
// samples again.
TEST(LiveSong, AtAnotherTempoAKeptSongGoesOnInThePlayerFromItsPosition) {
  const KeptRun run;
  const KeptSong& kept = run.kept;
  auto song = Open({0, 1, 2, 0});
  SetClock clock;
  song->set_clock(&clock);
  EXPECT_FALSE(song->SetTempo(5));
  ASSERT_TRUE(song->SetTempo(0.25));
  const std::int64_t from = 5 * kRowFrames;
  song->PlayKept(kept, from);
  std::vector<std::int16_t> got(2 * 10 * kRowFrames);
  song->Pull(got);
  EXPECT_FALSE(std::equal(got.begin(), got.end(), kept.samples.begin() + 2 * from));
  clock.frame = 9 * kRowFrames;  // 9 rows' time at the song's tempo: 2.25 rows at a quarter of it
  EXPECT_EQ(song->GetInfo().position, kept.InfoAt(from).position);
  EXPECT_EQ(song->GetInfo().row, kept.InfoAt(from).row + 2);
  ASSERT_TRUE(song->SetTempo(1));
  song->PlayKept(kept, from);
  song->Pull(got);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), kept.samples.begin() + 2 * from));
}

// The index's run may still keep the song on its own thread while the live
// song is heard from it: whatever is kept by the time it is pulled plays,
// the kept samples and positions, not the player's.
TEST(LiveSong, PlaysAKeptSongThatIsStillBeingKept) {
  const KeptRun run;
  const KeptSong& whole = run.kept;
  KeptSong growing;
  growing.budget_frames = whole.budget_frames;
  growing.samples.reserve(whole.samples.size());
  std::atomic<std::int64_t> kept_to{0};
  std::atomic<std::int64_t> pulled_to{0};  // the keeper keeps a little ahead of the pulls
  std::thread keeper([&] {
    std::size_t mark = 0;
    for (std::int64_t at = 0; at < whole.frames(); at += 100) {
      while (at > pulled_to.load(std::memory_order_acquire) + 3000) std::this_thread::yield();
      const std::int64_t n = std::min<std::int64_t>(100, whole.frames() - at);
      growing.Keep(whole.samples.data() + 2 * at, static_cast<std::size_t>(n));
      for (; mark < whole.marks.size() && whole.marks[mark].frame <= at + n; ++mark)
        growing.Note(whole.marks[mark].frame, whole.marks[mark].info, whole.marks[mark].jump);
      kept_to.store(at + n, std::memory_order_release);
    }
  });
  const auto wait_for = [&](std::int64_t frames) {
    while (kept_to.load(std::memory_order_acquire) < frames) std::this_thread::yield();
  };
  auto song = Open({0, 1, 2, 0});
  SetClock clock;
  song->set_clock(&clock);
  const std::int64_t from = 2000;
  pulled_to.store(from, std::memory_order_release);
  wait_for(from);
  song->PlayKept(growing, from);
  std::vector<std::int16_t> got(2 * 512);
  std::int64_t pulled = 1;  // the frame before `from`, rendered by PlayKept
  for (std::int64_t at = from; at + 512 <= whole.frames(); at += 512) {
    wait_for(at + 512);  // the next pull is kept by then
    song->Pull(got);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), whole.samples.begin() + 2 * at)) << "song frame " << at;
    pulled += 512;
    pulled_to.store(at + 512, std::memory_order_release);
    clock.frame = pulled - 1;
    EXPECT_EQ(song->GetInfo().position, whole.InfoAt(at + 512).position) << "song frame " << at + 512;
  }
  keeper.join();
}

TEST(LiveSong, PlaysAKeptSongFromAnyFrameAndAnswersItsPositions) {
  const KeptRun run;
  const KeptSong& kept = run.kept;
  ASSERT_EQ(kept.frames(), kept.budget_frames);
  ASSERT_EQ(kept.jumps.size(), 1u);
  const std::int64_t jump = kept.jumps[0].frame;
  EXPECT_EQ(kept.InfoAt(jump, true).position, 2) << "after the jump";
  EXPECT_EQ(kept.InfoAt(jump, true).row, 0);
  EXPECT_EQ(kept.InfoAt(jump).position, 1) << "before the jump, at the same frame";

  auto song = Open({0, 1, 2, 0});
  SetClock clock;
  song->set_clock(&clock);
  PullFrames(*song, 3000);  // the song has played on its own a while
  const std::int64_t from = 5000;
  EXPECT_EQ(song->PlayKept(kept, from), 1) << "the frame before `from` is rendered here";
  clock.frame = 3000;  // which the output counts as heard
  EXPECT_EQ(song->PlayedFrames(), from);
  std::vector<std::int16_t> got(2 * 8000);
  song->Pull(got);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), kept.samples.begin() + 2 * from))
      << "the kept samples, from frame `from` on";
  // Heard frames answer as the kept song reports them there.
  for (const std::int64_t k : {std::int64_t{0}, std::int64_t{1000}, std::int64_t{7990}}) {
    clock.frame = 3001 + k;  // pulled frame 3001 is song frame `from`
    const MusicInfo want = kept.InfoAt(from + k + 1);
    EXPECT_EQ(song->GetInfo().position, want.position) << k;
    EXPECT_EQ(song->PlayedFrames(), from + k + 1);
  }
  // Near the kept jump, the show's jump goes on from the kept song's.
  clock.frame = 3001 + 8000 - 1;
  std::int64_t pulled = 3001 + 8000;
  const std::int64_t near = jump - 3000;
  song->PlayKept(kept, near);
  ++pulled;
  song->SetPosition(2);
  EXPECT_EQ(song->GetInfo().position, 2);
  std::vector<std::int16_t> after(2 * 4000);
  song->Pull(after);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), kept.samples.begin() + 2 * jump))
      << "the samples that followed the kept jump";
  pulled += 4000;
  // Past the kept samples the player goes on from the kept position.
  song->PlayKept(kept, kept.frames() - 100);
  ++pulled;
  std::vector<std::int16_t> rest(2 * 3000);
  song->Pull(rest);
  pulled += 3000;
  clock.frame = pulled - 1;
  const MusicInfo end = kept.InfoAt(kept.frames());
  const MusicInfo now = song->GetInfo();
  EXPECT_EQ(now.position, end.position);
  EXPECT_GE(now.row, end.row);
  EXPECT_LE(now.row, end.row + 3);
  EXPECT_NE(std::count(rest.begin() + 2 * 200, rest.end(), std::int16_t{0}), 2 * 2800)
      << "the player sounds past the kept samples";
}

}  // namespace
}  // namespace intro
