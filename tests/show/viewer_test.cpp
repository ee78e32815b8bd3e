// Live play's keys and options, on the null platform with scripted keys
// and a scripted song steered as live play's is. A run without keys is the
// reference: the frames a recording with the same seed holds, one per present
// on the virtual clock. Every skip must land on the reference's frames at the
// point it names, and go on with them.
#include "show/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <functional>
#include <cinttypes>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "base/timing.h"
#include "main/screenshot.h"
#include "run/sequence.h"
#include "record/timeline.h"
#include "music/scripted_music.h"
#include "support/scripted_platform.h"
#include "record/output_file.h"
#include "record/png_writer.h"
#include "support/record_test_util.h"
#include "support/viewer_setup.h"

namespace intro {
namespace {

using Key = ScriptedPlatform::ScriptedKey;
namespace fs = std::filesystem;

// One row a frame: the whole show is some 720 frames, 10 s of song. The
// tests that move by 10 s take two frames a row: some 1150 frames, 16 s.
constexpr ScriptedSong kShortSong{17, 1};
constexpr ScriptedSong kLongSong{17, 2};
constexpr TimeOfDay kSeed{12, 34, 56, 78};

// The scripted song, steered as live play's song is. Its time runs with the
// test's wall clock (the frames presented plus the Idle calls of a pause)
// unless it is paused, started held, or following the viewer's clock, so a
// song that a pause forgot to hold moves on and the frames after it differ.
class SteeredScript final : public SteerableMusic {
 public:
  SteeredScript(const VirtualClock& frames, const ScriptedPlatform& platform, ScriptedSong song,
                bool held, std::vector<int>& volumes, MusicInfo& latest, bool audible = false)
      : frames_(frames), platform_(platform), start_held_(held), volumes_(volumes),
        latest_(latest), inner_(MakeScriptedMusic(song_clock_, song)), audible_(audible) {
    wall_base_ = Wall();
  }

  void SetPosition(std::int16_t n) override {
    Update();
    inner_->SetPosition(n);
  }
  MusicInfo GetInfo() override {
    Update();
    latest_ = inner_->GetInfo();
    return latest_;
  }
  void Stop() override {}

  std::int64_t PlayedFrames() override {
    Update();
    return song_clock_.SampleAt(kAudioRate);
  }
  void Pause(bool paused) override {
    Rebase();
    paused_ = paused;
    if (!paused) start_held_ = false;
  }
  void Follow(const VirtualClock* clock) override {
    Rebase();
    follow_ = clock;
    if (clock) base_ -= clock->frames;  // the clock need not start at 0
    if (!clock) start_held_ = false;
  }
  void SetVolume(int percent) override { volumes_.push_back(percent); }
  bool Audible() const override { return audible_; }

 private:
  std::int64_t Wall() const { return frames_.frames + platform_.idles(); }
  std::int64_t Now() const {
    if (follow_) return base_ + follow_->frames;
    if (paused_ || start_held_) return base_;
    return base_ + Wall() - wall_base_;
  }
  void Rebase() {
    base_ = Now();
    wall_base_ = Wall();
  }
  void Update() { song_clock_.frames = Now(); }

  const VirtualClock& frames_;
  const ScriptedPlatform& platform_;
  bool start_held_;
  std::vector<int>& volumes_;
  MusicInfo& latest_;
  VirtualClock song_clock_;  // song frames at kRecordFps
  std::unique_ptr<Music> inner_;
  std::int64_t base_ = 0, wall_base_ = 0;
  const VirtualClock* follow_ = nullptr;
  bool paused_ = false;
  bool audible_;
};

struct Frame {
  FrameSource source;
  std::uint64_t checksum;
  ShowScene scene;  // by its label and the song's order at its start
  bool operator==(const Frame& o) const { return source == o.source && checksum == o.checksum; }
};

struct ShowRun {
  ScriptedSong song = kShortSong;
  VirtualClock clock;
  ScriptedPlatform platform{clock};
  std::ostringstream out, err;
  std::vector<Frame> frames;          // as seen, in order
  std::vector<bool> held_starts;      // how each run's song was started
  std::vector<int> volumes;           // every SetVolume, in order
  std::vector<std::vector<std::uint8_t>> screens;  // frames kept by keep_screens
  std::vector<std::int64_t> keep_screens;          // 1-based seen frame numbers
  MusicInfo latest;
  bool audible = false;  // the song as if heard on a device
  DacPalette last_palette;  // of the latest frame seen
  std::function<void(ShowRun&)> each_frame;  // after a frame is noted
  int code = -1;

  // quit_after: stop once this many frames have been seen (0: at the end).
  void Play(ViewerSettings settings, std::vector<Key> keys, std::int64_t quit_after = 0,
            std::optional<TimeOfDay> seed = kSeed) {
    platform.set_keys(std::move(keys));
    platform.set_time_of_day(kSeed);
    if (quit_after > 0) platform.set_quit_after(quit_after);
    platform.set_on_present([this](std::span<const std::uint8_t, kScreenBytes> screen,
                                   const DacPalette& palette, FrameSource source) {
      last_palette = palette;
      const ShowScene scene = source == FrameSource::Tunnel && latest.position >= 15
                                  ? ShowScene::Plasma
                                  : FrameScene(source, latest);
      frames.push_back({source, FrameChecksum(screen, ExpandDacPalette(palette)), scene});
      if (std::find(keep_screens.begin(), keep_screens.end(), clock.frames) != keep_screens.end())
        screens.emplace_back(screen.begin(), screen.end());
      if (each_frame) each_frame(*this);
    });
    ShowSetup setup = test::ViewerSetup(platform, seed, out, err, settings);
    setup.start_music = [this](bool held) {
      held_starts.push_back(held);
      return MusicStart{
          std::make_unique<SteeredScript>(clock, platform, song, held, volumes, latest, audible), ""};
    };
    code = RunShow(setup);
  }
};

const char kLines[] = "blah\nlyhtypylv\xc3\xa4s on soijakastike\nkauhee kiire.. yh...\n";

// Frames first..last of v, 1-based, inclusive; last past the end: to the end.
std::vector<Frame> Slice(const std::vector<Frame>& v, std::size_t first, std::size_t last) {
  last = std::min(last, v.size());
  if (first < 1 || first > last) return {};
  return {v.begin() + static_cast<std::ptrdiff_t>(first - 1), v.begin() + static_cast<std::ptrdiff_t>(last)};
}

std::vector<Frame> Join(std::vector<Frame> a, const std::vector<Frame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first difference, rather than two thousand frames.
::testing::AssertionResult SameFrames(const std::vector<Frame>& got, const std::vector<Frame>& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (!(got[i] == want[i]))
      return ::testing::AssertionFailure()
             << "seen frame " << i + 1 << " is " << FrameSourceName(got[i].source) << ' ' << std::hex
             << got[i].checksum << ", wanted " << FrameSourceName(want[i].source) << ' ' << want[i].checksum;
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " frames seen, " << want.size() << " wanted";
  return ::testing::AssertionSuccess();
}

// The reference of a song, made once per process (ctest runs each test
// alone) when a test first asks: the whole show, or only its first frames
// for a test that looks no further. kSong is also the song of the test's
// own runs.
template <int kFramesPerRow>
class ViewingOn : public ::testing::Test {
 protected:
  static constexpr ScriptedSong kSong{17, kFramesPerRow};
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
    delete start_;
    start_ = nullptr;
  }

  static ShowRun& Reference() {
    if (!reference_) {
      reference_ = new ShowRun;
      reference_->song = kSong;
      reference_->Play({}, {});
    }
    return *reference_;
  }
  static const std::vector<Frame>& Ref() { return Reference().frames; }
  // At least the first n frames of the reference.
  static const std::vector<Frame>& Start(std::size_t n) {
    if (reference_) return reference_->frames;
    if (!start_ || start_->frames.size() < n) {
      delete start_;
      start_ = new ShowRun;
      start_->song = kSong;
      start_->Play({}, {}, static_cast<std::int64_t>(n));
    }
    return start_->frames;
  }
  // The 1-based number of the reference's first frame of the scene.
  static std::size_t FirstOf(ShowScene scene) {
    for (std::size_t i = 0; i < Ref().size(); ++i)
      if (Ref()[i].scene == scene) return i + 1;
    return 0;
  }
  static std::size_t LastOf(ShowScene scene) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < Ref().size(); ++i)
      if (Ref()[i].scene == scene) last = i + 1;
    return last;
  }

  static ShowRun* reference_;
  static ShowRun* start_;
};
template <int kFramesPerRow>
ShowRun* ViewingOn<kFramesPerRow>::reference_ = nullptr;
template <int kFramesPerRow>
ShowRun* ViewingOn<kFramesPerRow>::start_ = nullptr;

using Viewing = ViewingOn<kShortSong.frames_per_row>;
using Seeking = ViewingOn<kLongSong.frames_per_row>;

TEST_F(Viewing, TheReferenceIsTheShowWithoutAViewer) {
  const ShowRun& r = Reference();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.str(), kLines);
  EXPECT_EQ(r.held_starts, std::vector<bool>{false});
  EXPECT_EQ(r.volumes, std::vector<int>{100});
  EXPECT_TRUE(r.platform.paused_titles().empty());
  EXPECT_EQ(r.platform.idles(), 0);
  // Every scene is there, in order, long enough to land inside.
  std::size_t before = 0;
  for (ShowScene scene : {ShowScene::Title, ShowScene::Ring, ShowScene::Landscape, ShowScene::Tunnel,
                          ShowScene::Plasma}) {
    const std::size_t first = FirstOf(scene);
    EXPECT_GT(first, before) << ShowSceneName(scene);
    EXPECT_GT(LastOf(scene), first + 40) << ShowSceneName(scene);
    before = first;
  }
  EXPECT_GT(Ref().size(), 650u);
}

// Paused inside the warped ring, which ends on the song's order position: a
// song that went on during the pause would end it early.
TEST_F(Viewing, PauseHoldsTheFrameAndTheSongAndResumeGoesOnFromThem) {
  const std::int64_t at = static_cast<std::int64_t>(FirstOf(ShowScene::Ring)) + 20;
  const std::size_t until = LastOf(ShowScene::Ring) + 10;
  ShowRun r;
  r.Play({}, {{at, 0, ViewerKey::Pause}, {at, 30, ViewerKey::Pause}}, static_cast<std::int64_t>(until));
  EXPECT_TRUE(SameFrames(r.frames, Slice(Ref(), 1, until)));
  EXPECT_EQ(r.platform.idles(), 30) << "held for 30 ticks, nothing presented meanwhile";
  EXPECT_EQ(r.platform.paused_titles(), (std::vector<bool>{true, false}));
}

TEST_F(Viewing, StepShowsOneFrameMoreAndStaysPaused) {
  const std::int64_t at = static_cast<std::int64_t>(FirstOf(ShowScene::Ring)) + 20;
  const std::size_t until = LastOf(ShowScene::Ring) + 10;
  ShowRun r;
  r.Play({}, {{at, 0, ViewerKey::Pause}, {at, 2, ViewerKey::Step}, {at + 1, 2, ViewerKey::Step},
              {at + 2, 2, ViewerKey::Step}, {at + 3, 5, ViewerKey::Pause}},
         static_cast<std::int64_t>(until));
  EXPECT_TRUE(SameFrames(r.frames, Slice(Ref(), 1, until)));
  EXPECT_EQ(r.platform.idles(), 2 + 2 + 2 + 5);
  EXPECT_EQ(r.platform.paused_titles(), (std::vector<bool>{true, false}));
}

TEST_F(Viewing, StepIsOnlyForAPause) {
  ShowRun r;
  r.Play({}, {{50, 0, ViewerKey::Step}, {60, 0, ViewerKey::Step}}, 100);
  EXPECT_TRUE(SameFrames(r.frames, Slice(Start(100), 1, 100)));
  EXPECT_EQ(r.platform.idles(), 0);
}

// PageDown from inside each scene and from between scenes (the textures):
// every time it lands on the next scene's first frame and goes on with the
// reference from there; in the last scene it ends the show. Two runs, each
// pressing it again and again: `at` is where in the reference it comes.
TEST_F(Viewing, NextSceneLandsOnItsFirstFrame) {
  struct Leg {
    std::size_t at;
    ShowScene to;  // None: the end of the show
  };
  const std::size_t between = LastOf(ShowScene::Landscape) + 10;  // the textures
  ASSERT_LT(between, FirstOf(ShowScene::Tunnel));
  const std::vector<Leg> runs[] = {
      {{FirstOf(ShowScene::Title) + 20, ShowScene::Ring},
       {FirstOf(ShowScene::Ring) + 20, ShowScene::Landscape},
       {between, ShowScene::Tunnel},
       {FirstOf(ShowScene::Tunnel) + 20, ShowScene::Plasma},
       {FirstOf(ShowScene::Plasma) + 10, ShowScene::None}},
      {{1, ShowScene::Title},  // the mode frame
       {FirstOf(ShowScene::Landscape) + 20, ShowScene::Tunnel}},
  };
  for (const std::vector<Leg>& legs : runs) {
    std::vector<Key> keys;  // by frames seen
    std::vector<Frame> want;
    std::size_t from = 1;  // where in the reference the show is seen now
    for (const Leg& leg : legs) {
      ASSERT_GE(leg.at, from);
      want = Join(want, Slice(Ref(), from, leg.at));
      keys.push_back({static_cast<std::int64_t>(want.size()), 0, ViewerKey::NextScene});
      from = leg.to == ShowScene::None ? Ref().size() + 1 : FirstOf(leg.to);
    }
    want = Join(want, Slice(Ref(), from, from + 29));
    ShowRun r;
    r.Play({}, keys, static_cast<std::int64_t>(want.size()));
    EXPECT_TRUE(SameFrames(r.frames, want)) << legs.size() << " legs";
    EXPECT_EQ(r.platform.keys_given(), keys.size());
    EXPECT_EQ(r.out.str(), kLines);
  }
}

TEST_F(Viewing, NextSceneWhilePausedLandsPaused) {
  ShowRun r;
  const std::size_t at = FirstOf(ShowScene::Title) + 20;
  const std::int64_t n = static_cast<std::int64_t>(at);
  r.Play({}, {{n, 0, ViewerKey::Pause}, {n, 1, ViewerKey::NextScene}, {n + 1, 3, ViewerKey::Pause}},
         n + 30);
  const std::size_t landing = FirstOf(ShowScene::Ring);
  EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Ref(), 1, at), Slice(Ref(), landing, landing + 29))));
  EXPECT_EQ(r.platform.idles(), 1 + 3) << "held on the landing frame until resumed";
}

// 10 s of song is 700 frames of the virtual clock: a key after frame n (the
// song has played n frames) is seen again from frame n + 700, the first one
// whose present brings the song 10 s on (the frame a recording times there).
TEST_F(Seeking, RightSkipsTenSecondsOfSong) {
  ShowRun r;
  r.song = kSong;
  r.Play({}, {{100, 0, ViewerKey::Forward}}, 140);
  EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Ref(), 1, 100), Slice(Ref(), 800, 839))));

  ShowRun past;
  past.song = kSong;
  const std::int64_t late = static_cast<std::int64_t>(Ref().size()) - 600;
  past.Play({}, {{late, 0, ViewerKey::Forward}});
  EXPECT_TRUE(SameFrames(past.frames, Slice(Ref(), 1, static_cast<std::size_t>(late))))
      << "past the end ends the show";
  EXPECT_EQ(past.out.str(), kLines);
}

// Back goes to a fresh run from the start with the same seed (its song
// started held) and runs it on to 10 s before; before 10 s it starts again.
TEST_F(Seeking, LeftAndHomeStartAgainFromTheBeginning) {
  struct Case {
    const char* name;
    ViewerKey key;
    std::size_t at;
    std::size_t landing;
    bool held;
  };
  const Case cases[] = {
      {"Left", ViewerKey::Back, 1000, 300, true},
      {"Left before 10 s", ViewerKey::Back, 300, 1, false},
      {"Home", ViewerKey::Restart, 400, 1, false},
  };
  for (const Case& c : cases) {
    ShowRun r;
    r.song = kSong;
    r.Play({}, {{static_cast<std::int64_t>(c.at), 0, c.key}}, static_cast<std::int64_t>(c.at) + 40);
    EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Ref(), 1, c.at), Slice(Ref(), c.landing, c.landing + 39))))
        << c.name;
    EXPECT_EQ(r.held_starts, (std::vector<bool>{false, c.held})) << c.name;
    EXPECT_EQ(r.out.str(), kLines) << c.name << ": blah once, the closing lines once";
    EXPECT_EQ(r.platform.mode_changes(), (std::vector<int>{0x13, 0x13, 0x03})) << "the same window";
  }
}

// Keys that queued up while a frame was made are taken together: the
// picture lands once, where their sum leads (each Left 700 frames back from
// where the one before led, never before the first; Home at the first; each
// Right 700 frames on), not at
// every step on the way. A way that goes back runs from a fresh start, as
// Left and Home do; a key that is no move waits for the landing.
TEST_F(Seeking, KeysWaitingTogetherLandOnceWhereTheirSumLeads) {
  using K = ViewerKey;
  struct Case {
    const char* name;
    std::vector<ViewerKey> keys;  // all given after frame `at`
    std::size_t at;
    std::size_t landing;
    bool held;  // the fresh start's song waits for its run
  };
  const Case cases[] = {
      {"fifty Lefts", std::vector<ViewerKey>(50, K::Back), 1000, 1, false},
      {"fifty Homes", std::vector<ViewerKey>(50, K::Restart), 1000, 1, false},
      {"Left, Right", {K::Back, K::Forward}, 1000, 1000, true},
      {"Right, Left, Left", {K::Forward, K::Back, K::Back}, 1000, 300, true},
      {"Home, Right", {K::Restart, K::Forward}, 1000, 701, true},
      {"Left, Left, Left, then the volume", {K::Back, K::Back, K::Back, K::VolumeDown}, 1000, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys;
    for (const ViewerKey k : c.keys) keys.push_back({static_cast<std::int64_t>(c.at), 0, k});
    ShowRun r;
    r.song = kSong;
    r.Play({}, keys, static_cast<std::int64_t>(c.at) + 40);
    EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Ref(), 1, c.at), Slice(Ref(), c.landing, c.landing + 39))))
        << c.name;
    EXPECT_EQ(r.held_starts, (std::vector<bool>{false, c.held})) << c.name << ": one fresh start";
    EXPECT_EQ(r.platform.keys_given(), keys.size()) << c.name;
    EXPECT_EQ(r.out.str(), kLines) << c.name;
    if (c.keys.back() == K::VolumeDown) {
      EXPECT_EQ(r.volumes.back(), 90) << c.name;
    }
  }

  // Right then Left in the middle of the show goes back to where it was, by
  // a fresh start; Right twice past the end ends the show.
  ShowRun past;
  past.song = kSong;
  past.Play({}, {{100, 0, K::Forward}, {100, 0, K::Forward}});
  EXPECT_TRUE(SameFrames(past.frames, Slice(Ref(), 1, 100)));
  EXPECT_EQ(past.out.str(), kLines);
}

// A point picked on a control: later runs on unseen to the first frame whose
// present brings the song there, earlier starts again; either lands on the
// frame a recording has there, as the arrows do.
TEST_F(Seeking, SeekToAPointRunsOnOrStartsAgain) {
  const auto song_at = [](std::int64_t n) { return VirtualClock{kRecordFps, n}.SampleAt(kAudioRate); };
  struct Case {
    const char* name;
    std::size_t at;
    std::int64_t to;  // song frames
    std::size_t landing;
    bool again;
  };
  const Case cases[] = {
      {"forward", 100, song_at(800), 800, false},
      {"forward, between two frames", 100, song_at(800) - 300, 800, false},
      {"back", 1000, song_at(300), 300, true},
      {"back to the start", 400, 0, 1, true},
  };
  for (const Case& c : cases) {
    ShowRun r;
    r.song = kSong;
    const std::int64_t at = static_cast<std::int64_t>(c.at);
    r.Play({}, {{at, 0, ViewerKey::SeekTo, c.to}}, at + 40);
    EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Ref(), 1, c.at), Slice(Ref(), c.landing, c.landing + 39))))
        << c.name;
    EXPECT_EQ(r.held_starts.size(), c.again ? 2u : 1u) << c.name;
  }
}

// Started paused: the song is held from the start, the first frame holds
// until a key; steps and the resume go on with the reference.
TEST_F(Viewing, APausedStartHoldsTheFirstFrame) {
  ShowRun r;
  ViewerSettings paused;
  paused.paused = true;
  r.Play(paused, {{1, 3, ViewerKey::Step}, {2, 2, ViewerKey::Pause}}, 60);
  EXPECT_TRUE(SameFrames(r.frames, Slice(Start(60), 1, 60)));
  EXPECT_EQ(r.held_starts, std::vector<bool>{true});
  EXPECT_EQ(r.platform.idles(), 3 + 2);
  EXPECT_EQ(r.platform.paused_titles(), (std::vector<bool>{true, false}));

  ShowRun tunnel;
  paused.start_at = ShowPoint{ShowScene::Tunnel, {}};
  tunnel.Play(paused, {{0, 4, ViewerKey::Pause}}, 10);
  EXPECT_TRUE(SameFrames(tunnel.frames, Slice(Ref(), FirstOf(ShowScene::Tunnel), FirstOf(ShowScene::Tunnel) + 9)));
  EXPECT_EQ(tunnel.platform.idles(), 4) << "held on the tunnel's first frame";
}

// ESC cut the first run's title short; going back replays none of it.
TEST_F(Seeking, BackRunsOnTheCleanPath) {
  ShowRun cut;
  cut.song = kSong;
  cut.platform.set_escape([](std::int64_t frames) { return frames >= 10 && frames <= 12; });
  cut.Play({}, {{1000, 0, ViewerKey::Back}}, 1040);
  ASSERT_GT(cut.frames.size(), 1000u);
  EXPECT_FALSE(SameFrames(Slice(cut.frames, 1, 1000), Slice(Ref(), 1, 1000))) << "the title was cut";
  EXPECT_TRUE(SameFrames(Slice(cut.frames, 1001, 1040), Slice(Ref(), 300, 339)));
}

// A song whose order list ends at position 12: the landscape waits for 13
// for ever. Paused at its first frame, PageDown runs the show on unseen
// towards the tunnel: Q and a closed window end the show there as they do
// when it is seen; ESC gives the seek up; and once the song has come round
// to position 0 twice in the landscape, the seek gives up by itself. Given
// up, the show is back at the frame it was on, paused, and says why.
TEST_F(Viewing, ASeekThatCannotArriveCanBeLeftAndGivesUpByItself) {
  constexpr ScriptedSong kEndless{12, 1};
  ViewerSettings settings;
  settings.paused = true;
  settings.start_at = ShowPoint{.scene = ShowScene::Landscape};
  ShowRun there;
  there.song = kEndless;
  there.Play(settings, {});
  ASSERT_EQ(there.frames.size(), 1u) << "the landscape's first frame, held";

  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool escape, close;  // while the show runs on
    std::size_t seen;    // frames seen: 1, the show ended there; 2, back there
    const char* feedback;  // the last feedback line drawn (nullptr: none is)
  };
  const Case cases[] = {
      {"gives up by itself", {{1, 1, ViewerKey::NextScene}, {2, 1, ViewerKey::Quit}}, false, false, 2,
       "not reached: the landscape waits for order 13, which the song never plays"},
      {"Q", {{1, 1, ViewerKey::NextScene}, {1, 0, ViewerKey::Quit}}, false, false, 1, nullptr},
      {"ESC", {{1, 1, ViewerKey::NextScene}, {2, 1, ViewerKey::Quit}}, true, false, 2, "seek given up"},
      {"the window closed", {{1, 1, ViewerKey::NextScene}}, false, true, 1, nullptr},
  };
  for (const Case& c : cases) {
    ShowRun r;
    r.song = kEndless;
    // ESC and the close come once the show runs on, a hundred presents in.
    int unseen_asks = 0;
    const auto running_on = [&] {
      return r.platform.keys_given() >= 1 && r.frames.size() == 1 && ++unseen_asks > 100;
    };
    if (c.escape) r.platform.set_escape([&](std::int64_t) { return running_on(); });
    if (c.close) r.platform.set_quit([&] { return running_on(); });
    r.Play(settings, c.keys);
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(r.out.str(), kLines) << c.name;
    EXPECT_EQ(r.platform.keys_given(), c.keys.size()) << c.name;
    ASSERT_EQ(r.frames.size(), c.seen) << c.name;
    for (const Frame& f : r.frames) EXPECT_EQ(f, there.frames[0]) << c.name;
    if (c.feedback) {
      ASSERT_FALSE(r.platform.feedbacks().empty()) << c.name;
      EXPECT_EQ(r.platform.feedbacks().back().text, c.feedback) << c.name;
    }
    EXPECT_EQ(r.platform.paused_titles().back(), true) << c.name << ": still paused";
  }
}

TEST_F(Viewing, StartAtEachSceneAndATime) {
  struct Case {
    ShowPoint point;
    std::size_t landing;
  };
  const Case cases[] = {
      {*ParseShowPoint("title"), FirstOf(ShowScene::Title)},
      {*ParseShowPoint("ring"), FirstOf(ShowScene::Ring)},
      {*ParseShowPoint("landscape"), FirstOf(ShowScene::Landscape)},
      {*ParseShowPoint("tunnel"), FirstOf(ShowScene::Tunnel)},
      {*ParseShowPoint("plasma"), FirstOf(ShowScene::Plasma)},
      {*ParseShowPoint("5"), 350},     // the timeline's 5.000000
      {*ParseShowPoint("5.01"), 350},  // 350.7 frames: the one on screen then
      {*ParseShowPoint("5.015"), 351},
  };
  for (const Case& c : cases) {
    ShowRun r;
    ViewerSettings settings;
    settings.start_at = c.point;
    r.Play(settings, {}, 30);
    const std::string name = c.point.scene != ShowScene::None ? ShowSceneName(c.point.scene)
                                                              : std::to_string(c.point.seconds());
    EXPECT_TRUE(SameFrames(r.frames, Slice(Ref(), c.landing, c.landing + 29))) << name;
    EXPECT_EQ(r.held_starts, std::vector<bool>{true}) << name << ": the song waits for the run";
  }
  ShowRun zero;
  ViewerSettings settings;
  settings.start_at = ShowPoint{};
  zero.Play(settings, {}, 30);
  EXPECT_TRUE(SameFrames(zero.frames, Slice(Ref(), 1, 30)));
  EXPECT_EQ(zero.held_starts, std::vector<bool>{false}) << "0 is the plain start";
}

// A start past the show's end (or at a scene the song never lets begin)
// shows nothing and says so in one line, with the show's end: exit code 1,
// with --loop too.
TEST_F(Viewing, AStartPastTheEndSaysSo) {
  const std::string end = FormatShowTime(static_cast<double>(Ref().size()) / kRecordFps);
  for (const bool loop : {false, true}) {
    ShowRun r;
    ViewerSettings settings;
    settings.start_at = ParseShowPoint("99:00");
    settings.loop = loop;
    r.Play(settings, {});
    EXPECT_EQ(r.code, 1) << loop;
    EXPECT_TRUE(r.frames.empty()) << loop;
    EXPECT_EQ(r.out.str(), kLines) << loop;
    EXPECT_EQ(r.err.str(), "intro: --start-at 99:00 is past the show's end at " + end + "\n") << loop;
  }
}

TEST_F(Viewing, LoopPlaysTheShowAgainWithANewSeedUnlessOneIsGiven) {
  ViewerSettings loop;
  loop.loop = true;
  const std::int64_t n = static_cast<std::int64_t>(Ref().size());
  ShowRun seeded;
  seeded.Play(loop, {}, n + 210);
  EXPECT_TRUE(SameFrames(seeded.frames, Join(Ref(), Slice(Ref(), 1, 210))));
  EXPECT_EQ(seeded.out.str(), kLines) << "blah once, the closing lines once";
  EXPECT_EQ(seeded.platform.mode_changes(), (std::vector<int>{0x13, 0x13, 0x03}));
  EXPECT_EQ(seeded.platform.time_queries(), 0) << "--seed is kept";

  // Without --seed every run reads the clock again: the clock has moved by
  // the second run, so its title's stripes differ, the frames' kinds do not.
  ShowRun clocked;
  clocked.each_frame = [n](ShowRun& r) {
    if (r.clock.frames == n) r.platform.set_time_of_day({1, 2, 3, 4});
  };
  clocked.Play(loop, {}, n + 210, std::nullopt);
  EXPECT_EQ(clocked.platform.time_queries(), 2);
  ASSERT_EQ(clocked.frames.size(), static_cast<std::size_t>(n + 210));
  EXPECT_TRUE(SameFrames(Slice(clocked.frames, 1, n), Ref())) << "the first run: the clock's seed";
  for (std::size_t i = 2; i <= 207; ++i) {
    const Frame& again = clocked.frames[n + i - 1];
    ASSERT_EQ(again.source, Ref()[i - 1].source) << "frame " << i;
    ASSERT_NE(again.checksum, Ref()[i - 1].checksum) << "title frame " << i - 1;
  }
}

TEST_F(Viewing, VolumeKeysStepMuteAndCarryOverARestart) {
  ShowRun r;
  ViewerSettings settings;
  settings.volume = 50;
  r.Play(settings,
         {{10, 0, ViewerKey::VolumeDown}, {10, 0, ViewerKey::Mute}, {11, 0, ViewerKey::Mute},
          {12, 0, ViewerKey::Mute}, {12, 0, ViewerKey::VolumeUp}, {13, 0, ViewerKey::VolumeUp},
          {13, 0, ViewerKey::VolumeUp}, {13, 0, ViewerKey::VolumeUp}, {13, 0, ViewerKey::VolumeUp},
          {13, 0, ViewerKey::VolumeUp}, {14, 0, ViewerKey::Restart}},
         20);
  EXPECT_EQ(r.volumes, (std::vector<int>{50, 40, 0, 40, 0, 50, 60, 70, 80, 90, 100, 100}));
  EXPECT_TRUE(SameFrames(r.frames, Join(Slice(Start(14), 1, 14), Slice(Start(14), 1, 6))))
      << "volume changes nothing else";
}

TEST_F(Viewing, ScreenshotsTakeTheNextFreeNameAndHoldTheFrame) {
  test::TempDir dir("viewer_shots");
  const std::vector<std::uint8_t> keep = {'k', 'e', 'e', 'p'};
  std::string error;
  ASSERT_TRUE(WriteWholeFile((dir.path / "intro-0001.png").string(), keep, error)) << error;
  ASSERT_TRUE(WriteWholeFile((dir.path / "intro-0003.png").string(), keep, error)) << error;
  ShowRun r;
  r.keep_screens = {60, 120};
  PngScreenshots shots(dir.path);
  ViewerSettings settings;
  settings.screenshots = &shots;
  r.Play(settings,
         {{60, 0, ViewerKey::Screenshot}, {60, 0, ViewerKey::Screenshot}, {120, 0, ViewerKey::Screenshot}},
         130);
  EXPECT_TRUE(SameFrames(r.frames, Slice(Start(130), 1, 130)));
  const fs::path abs = fs::absolute(dir.path).lexically_normal();
  EXPECT_EQ(r.out.str(), "blah\n" + (abs / "intro-0002.png").string() + "\n" +
                             (abs / "intro-0004.png").string() + "\n" +
                             (abs / "intro-0005.png").string() + "\n" + std::string(kLines).substr(5));
  EXPECT_EQ(test::ReadBytes(dir.path / "intro-0001.png"), keep) << "never overwritten";
  EXPECT_EQ(test::ReadBytes(dir.path / "intro-0003.png"), keep);
  ASSERT_EQ(r.screens.size(), 2u);
  const RgbPalette ramp = ExpandDacPalette(r.last_palette);
  const std::pair<const char*, std::size_t> taken[] = {
      {"intro-0002.png", 0}, {"intro-0004.png", 0}, {"intro-0005.png", 1}};
  for (const auto& [name, screen] : taken) {
    const std::vector<std::uint8_t> bytes = test::ReadBytes(dir.path / name);
    const test::IndexedPng png = test::DecodePng(bytes);
    ASSERT_TRUE(png.ok) << name;
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.pixels, r.screens[screen]) << name;
    ASSERT_EQ(png.palette.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(png.palette[i], ramp[i]) << name << " entry " << i;
    // The very bytes the recorder writes for that frame.
    EXPECT_EQ(bytes, EncodeIndexedPng(r.screens[screen], 320, 200, ramp, PngSettings{}, error)) << name;
  }
}

TEST_F(Viewing, AScreenshotThatCannotBeWrittenIsSaidAndTheShowGoesOn) {
  const test::TempDir dir("viewer_no_shots");
  ShowRun r;
  PngScreenshots shots(dir.path / "no_such_dir" / "deeper");
  ViewerSettings settings;
  settings.screenshots = &shots;
  r.Play(settings, {{30, 0, ViewerKey::Screenshot}}, 60);
  EXPECT_TRUE(SameFrames(r.frames, Slice(Start(60), 1, 60)));
  const std::string err = r.err.str();
  EXPECT_EQ(err.rfind("intro: cannot save the screenshot: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace intro

namespace intro {
namespace {

// A panel line's value: "frame 12" -> "12"; "" when no line has the name.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.rfind(name + ' ', 0) == 0) return l.substr(name.size() + 1);
  return "";
}

// Opened at the start, grown, closed and opened again: the frames are the
// keyless run's, every one, and while it is open the panel tells each
// frame's number and checksum.
TEST_F(Viewing, ThePanelChangesNoFrame) {
  ShowRun r;
  ViewerSettings settings;
  settings.info = true;
  std::vector<std::vector<std::string>> lines;
  r.each_frame = [&](ShowRun& run) { lines.push_back(run.platform.overlay().lines); };
  const std::size_t landscape = FirstOf(ShowScene::Landscape);
  r.Play(settings, {{100, 0, ViewerKey::Info}, {300, 0, ViewerKey::Info},
                    {static_cast<std::int64_t>(landscape), 0, ViewerKey::Info}});
  EXPECT_TRUE(SameFrames(r.frames, Ref()));
  ASSERT_EQ(lines.size(), Ref().size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t frame = i + 1;
    const bool open = frame <= 300 || frame > landscape;
    ASSERT_EQ(lines[i].empty(), !open) << "frame " << frame;
    if (!open) continue;
    ASSERT_EQ(ValueOf(lines[i], "frame"), std::to_string(frame));
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016" PRIx64, Ref()[i].checksum);
    ASSERT_EQ(ValueOf(lines[i], "checksum"), checksum) << "frame " << frame;
  }
  EXPECT_EQ(r.out.str(), kLines);
}

// The panel tells the run's seed, its song's file and how far the song heard
// is from the frame shown: in step while the song runs with the frames, and
// still in step after a pause, which holds both; "sync -" for a song no
// device plays.
TEST_F(Viewing, ThePanelTellsSyncSeedAndModule) {
  for (const bool audible : {true, false}) {
    ShowRun r;
    r.audible = audible;
    ViewerSettings settings;
    settings.info = true;
    settings.module = PanelFileName("/home/someone/songs/brutku.s3m");
    std::set<std::string> syncs, seeds, modules;
    r.each_frame = [&](ShowRun& run) {
      syncs.insert(ValueOf(run.platform.overlay().lines, "sync"));
      seeds.insert(ValueOf(run.platform.overlay().lines, "seed"));
      modules.insert(ValueOf(run.platform.overlay().lines, "module"));
    };
    r.Play(settings, {{100, 0, ViewerKey::Pause}, {100, 30, ViewerKey::Pause}}, 300);
    EXPECT_EQ(seeds, std::set<std::string>{"12:34:56.78"});
    EXPECT_EQ(modules, std::set<std::string>{"brutku.s3m"});
    EXPECT_EQ(syncs, std::set<std::string>{audible ? "0" : "-"}) << audible;
  }
}

// H shows the keys' help in the panel's place, over an open panel too, and H
// again takes it away; it says nothing, and no frame or screenshot has it.
TEST_F(Viewing, TheKeyHelpComesAndGoesAndChangesNoFrame) {
  const test::TempDir dir("viewer_help");
  std::vector<std::vector<std::uint8_t>> shots;
  for (const bool help : {true, false}) {
    const fs::path where = dir.path / (help ? "help" : "none");
    fs::create_directories(where);
    PngScreenshots screenshots(where);
    ShowRun r;
    ViewerSettings settings;
    settings.screenshots = &screenshots;
    std::vector<std::pair<bool, bool>> seen;  // help, panel image is the help's
    const OverlayImage keys = DrawKeyHelp(WindowKeys());
    r.each_frame = [&](ShowRun& run) {
      const Overlay& o = run.platform.overlay();
      seen.emplace_back(o.help, o.panel.inks == keys.inks && o.panel.width == keys.width);
    };
    std::vector<Key> presses = {{40, 0, ViewerKey::Screenshot}, {80, 0, ViewerKey::Info}};
    if (help)
      for (const std::int64_t at : {30, 60, 90, 100}) presses.push_back({at, 0, ViewerKey::Help});
    std::sort(presses.begin(), presses.end(), [](const Key& a, const Key& b) { return a.frames < b.frames; });
    r.Play(settings, presses, 120);
    EXPECT_TRUE(SameFrames(r.frames, Slice(Ref(), 1, 120))) << help;
    std::vector<std::string> said;
    for (const ScriptedPlatform::Feedback& f : r.platform.feedbacks()) said.push_back(f.text);
    EXPECT_EQ(said, std::vector<std::string>{"saved intro-0001.png"}) << help;
    ASSERT_EQ(seen.size(), 120u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const std::int64_t frame = static_cast<std::int64_t>(i) + 1;
      const bool on = help && ((frame > 30 && frame <= 60) || (frame > 90 && frame <= 100));
      EXPECT_EQ(seen[i], std::make_pair(on, on)) << "frame " << frame << (help ? "" : ", no H");
    }
    shots.push_back(test::ReadBytes(where / "intro-0001.png"));
  }
  EXPECT_FALSE(shots[0].empty());
  EXPECT_EQ(shots[0], shots[1]) << "the screenshot taken under the help is the frame alone";
}

// Each key that changes something says what it did, once, as it is drawn.
TEST_F(Seeking, EveryKeySaysWhatItDid) {
  test::TempDir dir("viewer_feedback");
  PngScreenshots shots(dir.path);
  ViewerSettings settings;
  settings.screenshots = &shots;
  settings.volume = 50;
  ShowRun r;
  r.song = kSong;
  r.Play(settings,
         {{20, 0, ViewerKey::Pause}, {20, 2, ViewerKey::Step}, {21, 2, ViewerKey::Pause},
          {30, 0, ViewerKey::VolumeDown}, {31, 0, ViewerKey::Mute}, {32, 0, ViewerKey::Mute},
          {33, 0, ViewerKey::VolumeUp}, {40, 0, ViewerKey::Screenshot}, {50, 0, ViewerKey::Forward},
          {60, 0, ViewerKey::Back}, {70, 0, ViewerKey::Restart}, {80, 0, ViewerKey::NextScene},
          {90, 0, ViewerKey::Info}},
         100);
  std::vector<std::string> texts;
  for (const ScriptedPlatform::Feedback& f : r.platform.feedbacks()) texts.push_back(f.text);
  ASSERT_EQ(texts.size(), 12u) << ::testing::PrintToString(texts) ;
  const std::vector<std::string> want_first = {
      "paused",       "frame 21",    "playing",        "volume 40 %", "muted", "volume 40 %",
      "volume 50 %",  "saved intro-0001.png"};
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 8), want_first);
  EXPECT_EQ(texts[11], "ring") << "PageDown says the scene it goes to";
  // The moves: 10 s on, 10 s back, to the start, each from where the song
  // was, "M:SS.hh → M:SS.hh", read as hundredths.
  const auto hundredths = [](const std::string& t) {
    const std::size_t colon = t.find(':'), dot = t.find('.');
    if (colon == std::string::npos || dot != colon + 3 || t.size() != dot + 3) return -1;
    return std::stoi(t.substr(0, colon)) * 6000 + std::stoi(t.substr(colon + 1, 2)) * 100 +
           std::stoi(t.substr(dot + 1));
  };
  std::vector<int> from, to;
  for (std::size_t i = 8; i < 11; ++i) {
    const std::string arrow = " \u2192 ";
    const std::size_t at = texts[i].find(arrow);
    ASSERT_NE(at, std::string::npos) << texts[i];
    from.push_back(hundredths(texts[i].substr(0, at)));
    to.push_back(hundredths(texts[i].substr(at + arrow.size())));
    ASSERT_GE(from.back(), 0) << texts[i];
    ASSERT_GE(to.back(), 0) << texts[i];
  }
  EXPECT_EQ(to[0] - from[0], 1000);
  // Back comes 10 frames (0.14 s) after where Right landed.
  EXPECT_GE(from[1], to[0]);
  EXPECT_LE(from[1], to[0] + 15);
  EXPECT_EQ(to[1], from[1] - 1000);
  EXPECT_EQ(to[2], 0);
  EXPECT_EQ(r.platform.overlay().feedback, texts.back());
  EXPECT_EQ(r.frames.size(), 100u);
}

TEST_F(Viewing, QuitEndsTheShowAsClosingTheWindowDoes) {
  for (const bool paused : {false, true}) {
    ShowRun r;
    r.Play({}, paused ? std::vector<Key>{{40, 0, ViewerKey::Pause}, {40, 3, ViewerKey::Quit}}
                      : std::vector<Key>{{40, 0, ViewerKey::Quit}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.str(), kLines);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_TRUE(SameFrames(r.frames, Slice(Start(40), 1, 40)));
    EXPECT_EQ(r.platform.mode_changes().back(), 0x03);
  }
}

// Started paused at the landscape: its first frame is shown and held, the
// song with it (held from the start); resumed, the show goes on with the
// keyless run's frames. Started paused at the beginning, the mode frame is.
TEST_F(Viewing, StartPausedHoldsTheStartPointsFirstFrame) {
  const std::size_t first = FirstOf(ShowScene::Landscape);
  ViewerSettings settings;
  settings.paused = true;
  settings.start_at = ShowPoint{ShowScene::Landscape, {}};
  ShowRun r;
  r.Play(settings, {{1, 40, ViewerKey::Pause}}, 30);
  EXPECT_TRUE(SameFrames(r.frames, Slice(Ref(), first, first + 29)));
  EXPECT_EQ(r.platform.idles(), 40);
  EXPECT_EQ(r.held_starts, std::vector<bool>{true});
  EXPECT_EQ(r.platform.paused_titles(), (std::vector<bool>{true, false}));

  ShowRun held;
  ViewerSettings from_start;
  from_start.paused = true;
  held.Play(from_start, {});
  EXPECT_TRUE(SameFrames(held.frames, Slice(Start(1), 1, 1)));
  EXPECT_EQ(held.frames.front().source, FrameSource::Mode);
  EXPECT_EQ(held.held_starts, std::vector<bool>{true});
  EXPECT_EQ(held.out.str(), kLines);
}

}  // namespace
}  // namespace intro
