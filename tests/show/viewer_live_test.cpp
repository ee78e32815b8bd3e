// Live play's song under the viewer's hand, on the composed soundtrack and
// the silent clock: followed along a virtual clock it answers as a
// recording's song does, frame for frame; paused, it holds; and a show that
// starts at a scene shows the recording's frames there. What takes time is
// waited for as it happens, with generous time-outs, and bounded by the wall
// time that passed meanwhile, so that a slow machine (or a sanitizer) only
// makes the tests slower.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "base/timing.h"
#include "main/live_music.h"
#include "main/sequence.h"
#include "record/timeline.h"
#include "music/recorded_music.h"
#include "platform/null_platform.h"

namespace intro {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::steady_clock;

// What a slow machine may add to a bound on wall time: a device's buffer
// pulled ahead, a thread woken late.
constexpr std::int64_t kSlack = kAudioRate / 10;

// Song frames in the wall time since `since`.
std::int64_t FramesSince(WallClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(WallClock::now() - since).count() *
         kAudioRate / 1000000;
}

// Waits until the song has played past `frames` (true), or for a minute,
// which only a song that stopped takes.
bool PlaysPast(SteerableMusic& music, std::int64_t frames) {
  for (const auto until = WallClock::now() + 60s; music.PlayedFrames() <= frames;) {
    if (WallClock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class NoSink final : public AudioSink {
 public:
  void Write(std::span<const std::int16_t>) override {}
};

// sound: on SDL's dummy device (which takes the samples in real time and
// drops them), else on the silent clock.
std::unique_ptr<SteerableMusic> StartSteered(bool held, bool sound = false) {
  std::ostringstream said;
  MusicStart start = StartLiveMusic(SOUNDTRACK_MODULE, sound, said, held);
  EXPECT_TRUE(start.music) << start.error;
  EXPECT_EQ(said.str(), "");
  auto* steered = dynamic_cast<SteerableMusic*>(start.music.get());
  EXPECT_NE(steered, nullptr);
  start.music.release();
  return std::unique_ptr<SteerableMusic>(steered);
}

// Held from the start and then following a clock, the live song gives the
// recording's order and row at every frame, jumps included (as the show makes
// them: 3 after the first frame, 8 at the title's fifth word).
TEST(SteeredSong, FollowingAClockAnswersAsTheRecordingDoes) {
  VirtualClock recorded_clock;
  NoSink sink;
  MusicStart recorded = StartRecordedMusic(SOUNDTRACK_MODULE, recorded_clock, sink);
  ASSERT_TRUE(recorded.music) << recorded.error;
  auto live = StartSteered(true);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(live->PlayedFrames(), 0) << "a held song does not play";

  VirtualClock clock;
  live->Follow(&clock);
  for (std::int64_t frame = 0; frame <= 20 * kRecordFps; ++frame) {
    clock.frames = recorded_clock.frames = frame;
    if (frame == 1 || frame == 166) {
      const std::int16_t n = frame == 1 ? 3 : 8;
      recorded.music->SetPosition(n);
      live->SetPosition(n);
    }
    const MusicInfo want = recorded.music->GetInfo();
    const MusicInfo got = live->GetInfo();
    ASSERT_EQ(got.position, want.position) << "frame " << frame;
    ASSERT_EQ(got.row, want.row) << "frame " << frame;
    ASSERT_EQ(live->PlayedFrames(), clock.SampleAt(kAudioRate));
  }

  // Let go, it plays on from there in real time, never going back.
  const std::int64_t there = live->PlayedFrames();
  const auto let_go = WallClock::now();
  live->Follow(nullptr);
  EXPECT_GE(live->PlayedFrames(), there);
  ASSERT_TRUE(PlaysPast(*live, there + kAudioRate / 20)) << "it plays on";
  const std::int64_t later = live->PlayedFrames();
  EXPECT_LE(later, there + FramesSince(let_go) + kSlack) << "no faster than real time";
  live->Stop();
}

// Paused, the song holds exactly; resumed, it goes on from there with the
// paused time not skipped; a step moves it one frame of the clock on and it
// holds there again.
void PauseAndStep(SteerableMusic& music) {
  SteerableMusic* live = &music;
  ASSERT_TRUE(PlaysPast(*live, 0)) << "it plays";
  live->Pause(true);
  const std::int64_t held = live->PlayedFrames();
  const MusicInfo info = live->GetInfo();
  EXPECT_GT(held, 0);
  // Paused for a quarter of a second: more than the bound below leaves,
  // unless the machine stalls for as long between the two clock readings.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(live->PlayedFrames(), held) << "nothing plays while paused";
  EXPECT_EQ(live->GetInfo().row, info.row);
  const auto resume = WallClock::now();
  live->Pause(false);
  const std::int64_t resumed = live->PlayedFrames();
  const std::int64_t resuming = FramesSince(resume);
  EXPECT_GE(resumed, held);
  EXPECT_LE(resumed, held + resuming + kSlack) << "the paused time is not skipped";
  EXPECT_TRUE(PlaysPast(*live, held + kAudioRate / 40)) << "it plays on";

  // A step while paused: one frame of the clock, then held there.
  live->Pause(true);
  const std::int64_t before = live->PlayedFrames();
  VirtualClock step;
  live->Follow(&step);
  step.frames = 1;
  live->GetInfo();
  live->Follow(nullptr);
  const std::int64_t after = live->PlayedFrames();
  EXPECT_GE(after, before + step.SampleAt(kAudioRate));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(live->PlayedFrames(), after);
  live->Stop();
}

TEST(SteeredSong, PauseHoldsTheSongAndResumeGoesOnFromThere) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "dummy device" : "silent clock");
    if (device) setenv("SDL_AUDIODRIVER", "dummy", 1);
    PauseAndStep(*StartSteered(false, device));
    unsetenv("SDL_AUDIODRIVER");
  }
}

// --start-at ring on the composed song: the first frames seen are the
// recording's first frames of the warped ring (which, unlike what follows,
// do not depend on how fast the live run goes on).
TEST(SteeredShow, StartAtTheRingShowsTheRecordingsFrames) {
  const TimeOfDay seed{12, 34, 56, 78};
  std::vector<std::uint64_t> want;
  {
    VirtualClock clock;
    NullPlatform platform(clock);
    NoSink sink;
    std::ostringstream out, err;
    ShowSetup setup;
    setup.platform = &platform;
    setup.seed = seed;
    setup.out = &out;
    setup.err = &err;
    setup.start_music = [&](bool) { return StartRecordedMusic(SOUNDTRACK_MODULE, clock, sink); };
    setup.after_present = [&](const PresentedFrame& f) {
      if (f.source == FrameSource::Object)
        want.push_back(FrameChecksum(f.screen, ExpandDacPalette(f.palette)));
      return want.size() < 3;
    };
    RunShow(setup);
  }
  ASSERT_EQ(want.size(), 3u);

  VirtualClock clock;
  NullPlatform platform(clock);
  platform.set_quit_after(3);
  std::vector<std::uint64_t> got;
  std::vector<FrameSource> sources;
  std::ostringstream out, err;
  ViewerSettings viewer;
  viewer.start_at = ShowPoint{.scene = ShowScene::Ring};
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = seed;
  setup.out = &out;
  setup.err = &err;
  setup.viewer = &viewer;
  setup.start_music = [&](bool held) {
    return StartLiveMusic(SOUNDTRACK_MODULE, false, err, held);
  };
  setup.after_present = [&](const PresentedFrame& f) {
    got.push_back(FrameChecksum(f.screen, ExpandDacPalette(f.palette)));
    sources.push_back(f.source);
    return true;
  };
  EXPECT_EQ(RunShow(setup), 0);
  EXPECT_EQ(sources, std::vector<FrameSource>(3, FrameSource::Object));
  EXPECT_EQ(got, want);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace intro
