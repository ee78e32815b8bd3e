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
#include "run/live_music.h"
#include "run/sequence.h"
#include "record/timeline.h"
#include "music/recorded_music.h"
#include "support/scripted_platform.h"
#include "support/viewer_setup.h"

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
  SilentSink sink;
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
    ScriptedPlatform platform(clock);
    SilentSink sink;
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
  ScriptedPlatform platform(clock);
  platform.set_quit_after(3);
  std::vector<std::uint64_t> got;
  std::vector<FrameSource> sources;
  std::ostringstream out, err;
  ViewerSettings viewer;
  viewer.start_at = ShowPoint{.scene = ShowScene::Ring};
  ShowSetup setup = test::ViewerSetup(platform, seed, out, err, viewer);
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

// Started paused with the panel open and studied frame by frame ('.') and
// scene by scene (PageDown) on the composed song: on every frame seen, the
// panel says what the recording's timeline says of that frame (frame, time,
// order, row, checksum, and the scene that its source and order make), the
// step's end, and the song's speed, tempo and pattern; the larger panel
// shows the pattern's rows around the current one. Q ends it all.
TEST(SteeredShow, ThePanelTellsTheRecordingsLineOfEveryFrameSeen) {
  const TimeOfDay seed{12, 34, 56, 78};
  struct Line {
    std::string frame, time, order, row, scene, checksum;
  };
  std::vector<Line> recording;
  {
    VirtualClock clock;
    ScriptedPlatform platform(clock);
    SilentSink sink;
    std::ostringstream out, err;
    Music* music = nullptr;
    MusicInfo before;  // the song's answer before the frame, as the scene had it
    std::string step;
    ShowSetup setup;
    setup.platform = &platform;
    setup.seed = seed;
    setup.out = &out;
    setup.err = &err;
    setup.start_music = [&](bool) {
      MusicStart started = StartRecordedMusic(SOUNDTRACK_MODULE, clock, sink);
      music = started.music.get();
      return started;
    };
    setup.scene_started = [&](const SceneStart& start) { step = start.name; };
    setup.after_present = [&](const PresentedFrame& f) {
      const MusicInfo info = music->GetInfo();
      const std::string text = TimelineLine(clock.frames, static_cast<double>(clock.frames) / kRecordFps,
                                            info, f.source, FrameChecksum(f.screen, ExpandDacPalette(f.palette)));
      std::istringstream fields(text);
      Line l;
      std::string source;
      fields >> l.frame >> l.time >> l.order >> l.row >> source >> l.checksum;
      const ShowScene scene = FrameScene(f.source, before);
      l.scene = scene != ShowScene::None ? ShowSceneName(scene) : step.empty() ? "-" : step;
      recording.push_back(l);
      before = info;
      return true;
    };
    ASSERT_EQ(RunShow(setup), 0);
  }
  ASSERT_GT(recording.size(), 2000u);

  VirtualClock clock;
  ScriptedPlatform platform(clock);
  using Key = ScriptedPlatform::ScriptedKey;
  std::vector<Key> keys;
  std::int64_t seen = 1;  // the mode frame, held
  const auto step = [&](int n) {
    for (int i = 0; i < n; ++i) keys.push_back({seen++, 1, ViewerKey::Step});
  };
  step(2);
  for (int scene = 0; scene < 4; ++scene) {  // ring, landscape, tunnel, plasma
    keys.push_back({seen++, 1, ViewerKey::NextScene});
    if (scene == 1) keys.push_back({seen, 1, ViewerKey::Info});
    step(3);
  }
  keys.push_back({seen, 1, ViewerKey::Quit});
  platform.set_keys(keys);
  struct Seen {
    std::vector<std::string> lines, pattern;
    int marked_row;
  };
  std::vector<Seen> got;
  std::ostringstream out, err;
  ViewerSettings viewer;
  viewer.info = true;
  viewer.paused = true;
  ShowSetup setup = test::ViewerSetup(platform, seed, out, err, viewer);
  setup.start_music = [&](bool held) { return StartLiveMusic(SOUNDTRACK_MODULE, false, err, held); };
  setup.after_present = [&](const PresentedFrame&) {
    const Overlay& o = platform.overlay();
    got.push_back({o.lines, o.pattern, o.marked_row});
    return true;
  };
  EXPECT_EQ(RunShow(setup), 0);
  EXPECT_EQ(out.str(), "blah\nlyhtypylv\xc3\xa4s on soijakastike\nkauhee kiire.. yh...\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(platform.keys_given(), keys.size());
  ASSERT_EQ(got.size(), static_cast<std::size_t>(seen));

  const auto value = [](const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines)
      if (l.rfind(name + ' ', 0) == 0) return l.substr(name.size() + 1);
    return std::string("(no " + name + ")");
  };
  std::vector<std::string> scenes;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::vector<std::string>& lines = got[i].lines;
    const std::size_t frame = std::stoul(value(lines, "frame"));
    ASSERT_GE(frame, 1u);
    ASSERT_LE(frame, recording.size());
    const Line& want = recording[frame - 1];
    SCOPED_TRACE("seen frame " + std::to_string(i + 1) + ", frame " + want.frame);
    EXPECT_EQ(value(lines, "time"), want.time);
    EXPECT_EQ(value(lines, "order"), want.order);
    EXPECT_EQ(value(lines, "row"), want.row);
    EXPECT_EQ(value(lines, "scene"), want.scene);
    EXPECT_EQ(value(lines, "checksum"), want.checksum);
    if (scenes.empty() || scenes.back() != want.scene) scenes.push_back(want.scene);
    const std::string awaits = value(lines, "awaits");
    if (want.scene == "title") {
      EXPECT_EQ(awaits, "frame " + std::to_string(frame - 1) + " of 206");
    } else if (want.scene == "ring") {
      EXPECT_EQ(awaits, "order 11");
    } else if (i > 0) {
      EXPECT_NE(awaits, "-");
    }
    if (i > 0) {
      EXPECT_NE(value(lines, "speed"), "-");
      EXPECT_NE(value(lines, "tempo"), "-");
      EXPECT_NE(value(lines, "pattern"), "-");
      EXPECT_EQ(value(lines, "state"), "paused");
    }
    // From the landscape's first step on, the larger panel: nine rows, the
    // middle one the current row.
    if (i > 7) {
      ASSERT_EQ(got[i].pattern.size(), 9u);
      EXPECT_EQ(got[i].marked_row, 4);
      char row[4];
      std::snprintf(row, sizeof row, "%02d", std::stoi(want.row));
      EXPECT_EQ(got[i].pattern[4].substr(0, 3), std::string(row) + ' ');
    } else {
      EXPECT_TRUE(got[i].pattern.empty());
    }
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"-", "title", "ring", "landscape", "tunnel", "plasma"}));
}

// With the seek index on, as the program plays: `--paused --start-at
// landscape --info`, then PageDown. The panel on the frame a seek lands on,
// and while it is held there, tells the song's pattern, speed and tempo from
// the kept song, and PageDown's feedback line is drawn with the landing.
TEST(SteeredShow, APausedSeekFromTheIndexShowsTheSongsDetailsAndItsLine) {
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  platform.set_keys({{1, 2, ViewerKey::NextScene}, {2, 2, ViewerKey::Quit}});
  std::vector<std::vector<std::string>> seen;
  std::ostringstream out, err;
  ViewerSettings viewer;
  viewer.info = true;
  viewer.paused = true;
  viewer.start_at = ShowPoint{.scene = ShowScene::Landscape};
  ShowSetup setup = test::ViewerSetup(platform, TimeOfDay{12, 34, 56, 78}, out, err, viewer);
  setup.start_music = [&](bool held) { return StartLiveMusic(SOUNDTRACK_MODULE, false, err, held); };
  setup.start_kept_music = [](const VirtualClock& c, KeptSong& keep) {
    static SilentSink sink;
    return StartRecordedMusic(SOUNDTRACK_MODULE, c, sink, &keep);
  };
  ShowSetup::SeekCounts counts;
  setup.seek_counts = &counts;
  std::vector<std::vector<std::string>> held;  // the panel at the Idle after each landing
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes>, const DacPalette&, FrameSource) {
    seen.push_back(platform.overlay().lines);
  });
  EXPECT_EQ(RunShow(setup), 0);
  EXPECT_EQ(counts.fallbacks, 0);
  ASSERT_EQ(seen.size(), 2u) << "the landscape's first frame, the tunnel's";
  held.push_back(platform.overlay().lines);
  const auto value = [](const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines)
      if (l.rfind(name + ' ', 0) == 0) return l.substr(name.size() + 1);
    return std::string("(no " + name + ")");
  };
  for (const auto* lines : {&seen[0], &seen[1], &held[0]}) {
    EXPECT_EQ(value(*lines, "pattern").find_first_not_of("0123456789"), std::string::npos) << value(*lines, "pattern");
    EXPECT_EQ(value(*lines, "speed").find_first_not_of("0123456789"), std::string::npos) << value(*lines, "speed");
    EXPECT_EQ(value(*lines, "tempo").find_first_not_of("0123456789"), std::string::npos) << value(*lines, "tempo");
  }
  EXPECT_EQ(value(seen[0], "scene"), "landscape");
  EXPECT_EQ(value(seen[1], "scene"), "tunnel");
  ASSERT_FALSE(platform.feedbacks().empty());
  EXPECT_EQ(platform.feedbacks().back().text, "tunnel");
  EXPECT_EQ(platform.feedbacks().back().frames, 2) << "drawn with the landing frame";
}

}  // namespace
}  // namespace intro
