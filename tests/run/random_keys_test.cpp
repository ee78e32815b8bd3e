// Keys pressed at random, as a curious viewer presses them: Right, Left,
// Home, PageDown, Space and `.`, alone or in bursts taken between two frames,
// on the headless platform with the seek index on. Every frame seen must be
// the frame of a keyless recording with the same seed that the keys lead to
// (Right and Left move exactly 700 frames from the frame on screen, Home goes
// to frame 0, PageDown to the next scene's first frame, `.` one frame on),
// checksum for checksum, and the panel must tell that frame's number, order
// and row as the recording's timeline has them.
//
// The song is a model of live play's: it moves on one recording frame with
// every frame seen, holds while paused, follows the viewer's clock when told
// to, and plays from the kept song when told to. Its heard point, as a
// device reports it, is up to a frame either side of the frame on screen,
// by an amount that differs from run to run: nothing a viewer does may
// depend on it.
//
// Fixed seeds run in the suite; INTRO_RANDOM_KEYS_SECONDS=N runs new seeds
// for N seconds (CI does), each failure naming its seed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/timing.h"
#include "music/fixtures.h"
#include "music/kept_song.h"
#include "music/recorded_music.h"
#include "support/scripted_platform.h"
#include "run/sequence.h"
#include "support/temp_dir.h"
#include "support/viewer_setup.h"

namespace intro {
namespace {

using Key = ScriptedPlatform::ScriptedKey;
constexpr TimeOfDay kSeed{12, 34, 56, 78};

std::int64_t SampleAt(std::int64_t frame) { return VirtualClock{kRecordFps, frame}.SampleAt(kAudioRate); }

// Live play's song, modelled: see the top of the file. `heard_offset` is how
// far the heard point is from the song's own, in song frames.
class LiveModel final : public SteerableMusic {
 public:
  // grid: the recording's answer after each of its frames.
  LiveModel(const KeptSong& kept, const std::vector<MusicInfo>& grid, const VirtualClock& seen, bool held,
            std::int64_t heard_offset, int& wrong_jumps)
      : kept_(kept), grid_(grid), seen_(seen), held_(held), offset_(heard_offset), wrong_jumps_(wrong_jumps),
        seen_at_(seen.frames) {}

  void SetPosition(std::int16_t n) override {
    const std::int64_t now = Now();
    // At another tempo the heard point is the model's rounding of it.
    if (tempo_ == 1 && kept_.JumpNear(n, now, 0) != now) ++wrong_jumps_;
    jumped_at_ = now;
  }
  MusicInfo GetInfo() override {
    // At the end of a recording's frame, as the recording answered there
    // (the kept marks are only as fine as the pieces the player rendered).
    const std::int64_t now = Now();
    const std::int64_t m = std::llround(static_cast<double>(now) * kRecordFps / kAudioRate);
    if (now != jumped_at_ && m >= 1 && m <= static_cast<std::int64_t>(grid_.size()) && SampleAt(m) == now)
      return grid_[static_cast<std::size_t>(m - 1)];
    return kept_.InfoAt(now, now == jumped_at_);
  }
  void Stop() override {}
  std::int64_t PlayedFrames() override {
    return follow_ ? Now() : std::max<std::int64_t>(0, Now() + offset_);
  }
  void Pause(bool paused) override {
    Rebase();
    paused_ = paused;
    if (!paused) held_ = false;
  }
  void Follow(const VirtualClock* clock) override {
    Rebase();
    follow_ = clock;
    if (clock) follow_from_ = clock->SampleAt(kAudioRate);
    else held_ = false;
  }
  void SetVolume(int) override {}
  bool CanPlayKept() const override { return true; }
  // From the next PlayKept on, X recording frames on with every frame seen
  // (rounded): a show that asked it, not the index's answers, would go
  // astray.
  bool SetTempo(double factor) override {
    next_tempo_ = factor;
    return true;
  }
  void PlayKept(const KeptSong&, std::int64_t frame) override {
    if (follow_) return;  // as live play's song: not while it follows a clock
    // Heard from `frame` as the frame presented next goes on screen.
    at_ = frame;
    seen_at_ = seen_.frames + 1;
    tempo_ = next_tempo_;
    held_ = false;
    jumped_at_ = -1;
  }

 private:
  std::int64_t Now() const {
    if (follow_) return at_ + follow_->SampleAt(kAudioRate) - follow_from_;
    if (paused_ || held_) return at_;
    // Playing: one recording frame on with every frame seen.
    const std::int64_t g = std::llround(static_cast<double>(at_) * kRecordFps / kAudioRate);
    const std::int64_t seen = std::max<std::int64_t>(0, seen_.frames - seen_at_);
    return at_ + SampleAt(g + std::llround(tempo_ * static_cast<double>(seen))) - SampleAt(g);
  }
  void Rebase() {
    at_ = Now();
    seen_at_ = seen_.frames;
    if (follow_) follow_from_ = follow_->SampleAt(kAudioRate);
  }

  const KeptSong& kept_;
  const std::vector<MusicInfo>& grid_;
  const VirtualClock& seen_;
  bool held_;
  const std::int64_t offset_;
  int& wrong_jumps_;
  std::int64_t at_ = 0;
  std::int64_t seen_at_ = 0;
  const VirtualClock* follow_ = nullptr;
  std::int64_t follow_from_ = 0;
  bool paused_ = false;
  std::int64_t jumped_at_ = -1;
  double tempo_ = 1, next_tempo_ = 1;
};

// A keyless recording's frames: checksum, order and row, the scene each begins.
struct Recording {
  std::vector<std::uint64_t> sums;
  std::vector<MusicInfo> info;
  std::vector<std::int64_t> scene_starts;  // frames that begin a scene, in order
  std::vector<bool> in_scene;  // false for the frames of the steps between scenes
};

struct Song {
  std::string path;
  Recording recording;
  std::shared_ptr<const SeekIndex> index;
  std::int64_t limit = 0;  // keys keep the show before this frame
};

std::function<MusicStart(const VirtualClock&, KeptSong&)> KeptMusicOf(const std::string& path) {
  return [path](const VirtualClock& clock, KeptSong& keep) {
    static SilentSink sink;
    return StartRecordedMusic(path, clock, sink, &keep);
  };
}

// "default": the composed soundtrack. "endless": a song whose order list
// ends at position 11, after the ring, so that the landscape never ends.
const Song& SongFor(const std::string& name) {
  static auto* songs = new std::map<std::string, Song>;
  if (auto it = songs->find(name); it != songs->end()) return it->second;
  Song song;
  if (name == "default") {
    song.path = SOUNDTRACK_MODULE;
  } else {
    static const test::TempDir dir("random-keys");
    song.path = (dir.path / "endless.s3m").string();
    fixtures::WriteFile(song.path, s3m::Write(fixtures::FastSong({0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, 32)));
  }
  auto index = std::make_shared<SeekIndex>();
  EXPECT_TRUE(MakeSeekIndex(KeptMusicOf(song.path), kSeed, DefaultPageAllocator, nullptr, *index));
  song.index = index;
  // The recording, as far as the index goes (a show that never ends: its
  // first 90 s of song).
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  SilentSink sink;
  Music* music = nullptr;
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = kSeed;
  std::ostringstream out, err;
  setup.out = &out;
  setup.err = &err;
  setup.start_music = [&](bool) {
    MusicStart started = StartRecordedMusic(song.path, clock, sink);
    music = started.music.get();
    return started;
  };
  Recording& r = song.recording;
  setup.after_present = [&](const PresentedFrame& f) {
    if (f.begins != ShowScene::None) r.scene_starts.push_back(static_cast<std::int64_t>(r.sums.size()));
    r.sums.push_back(FrameChecksum(f.screen, ExpandDacPalette(f.palette)));
    r.in_scene.push_back(FrameScene(f.source, {}) != ShowScene::None);
    r.info.push_back(music->GetInfo());
    return static_cast<std::int64_t>(r.sums.size()) < index->frames;
  };
  EXPECT_EQ(RunShow(setup), 0);
  EXPECT_EQ(static_cast<std::int64_t>(r.sums.size()), index->frames);
  // A seek that gives up runs on unseen for two rounds of the song: within
  // what the index kept of it.
  song.limit = static_cast<std::int64_t>(r.sums.size()) - (index->complete ? 60 : 1500);
  return songs->emplace(name, std::move(song)).first->second;
}

const char* KeyName(ViewerKey k) {
  switch (k) {
    case ViewerKey::Forward: return "Right";
    case ViewerKey::Back: return "Left";
    case ViewerKey::Restart: return "Home";
    case ViewerKey::NextScene: return "PageDown";
    case ViewerKey::Pause: return "Space";
    case ViewerKey::Step: return ".";
    case ViewerKey::StepBack: return ",";
    case ViewerKey::PreviousScene: return "PageUp";
    case ViewerKey::Quit: return "Q";
    default: return "?";
  }
}

bool IsMove(ViewerKey k) { return k == ViewerKey::Forward || k == ViewerKey::Back || k == ViewerKey::Restart; }

// A sequence of keys and the frames it must show.
struct Plan {
  bool paused_start = false;
  std::optional<ShowPoint> start_at;
  std::int64_t heard_offset = 0;
  std::vector<Key> keys;
  std::vector<std::int64_t> frames;  // the recording's frame for each frame seen
  std::string log;                   // the keys as a viewer would tell them
  int give_ups = 0;                  // seeks to a scene that never begins
  double speed = 1;                  // --speed
  // At a speed other than 1 the panel's order and row are the kept song's
  // at the frame's end, which marks them every 64 song frames: either
  // those or the timeline's.
  bool kept_rows = false;
};

// Writes a plan: the keys, and where they lead.
class Planner {
 public:
  // start: the recording's frame the show is first seen at.
  Planner(const Song& song, bool paused, std::int64_t heard_offset, std::int64_t start = 0,
          std::optional<ShowPoint> start_at = {})
      : song_(song), shown_(start), paused_(paused) {
    plan_.paused_start = paused;
    plan_.heard_offset = heard_offset;
    plan_.start_at = std::move(start_at);
    plan_.frames.push_back(start);
    log_ << (paused ? "paused start" : "start") << " at " << start << ", heard " << heard_offset << ":";
  }

  bool paused() const { return paused_; }
  std::int64_t shown() const { return shown_; }
  // Where the moves of the burst under way lead, or the frame on screen.
  std::int64_t from() const { return moving_ >= 0 ? moving_ : shown_; }
  // The first frame of the next scene after frame n; -1: none.
  std::int64_t NextScene(std::int64_t n) const {
    for (const std::int64_t f : song_.recording.scene_starts)
      if (f > n) return f;
    return -1;
  }

  // Where PageUp goes from frame n: the current scene's first frame; at it
  // or within 1 s after it, the one before's (none before the title's);
  // between scenes, the one they follow. -1: nowhere.
  std::int64_t PreviousScene(std::int64_t n) const {
    const std::vector<std::int64_t>& starts = song_.recording.scene_starts;
    std::size_t i = 0;
    while (i < starts.size() && starts[i] <= n) ++i;
    if (i == 0) return -1;
    const std::int64_t current = starts[i - 1];
    if (!song_.recording.in_scene[static_cast<std::size_t>(n)] || n >= current + 70 || i == 1) return current;
    return starts[i - 2];
  }

  // Frames go by (while playing) before the next key.
  void Wait(std::int64_t frames) {
    if (paused_ || frames <= 0) return;
    for (std::int64_t i = 0; i < frames; ++i) Show(shown_ + 1);
    log_ << " (" << frames << " frames)";
  }
  // A key, taken together with the keys before it since Next (a burst
  // taken between two frames); idles: the pause's idle turns before it.
  void Press(ViewerKey key, std::int64_t idles = 0) {
    if (!IsMove(key)) Land();
    plan_.keys.push_back({static_cast<std::int64_t>(plan_.frames.size()), burst_ ? 0 : idles, key});
    burst_ = true;
    log_ << ' ' << KeyName(key);
    switch (key) {
      case ViewerKey::Forward: moving_ = from() + 700; break;
      case ViewerKey::Back: moving_ = std::max<std::int64_t>(0, from() - 700); break;
      case ViewerKey::Restart: moving_ = 0; break;
      case ViewerKey::NextScene:
        // A scene that never begins: the seek gives up, back where it was.
        if (NextScene(shown_) < 0) ++plan_.give_ups;
        Show(NextScene(shown_) >= 0 ? NextScene(shown_) : shown_);
        break;
      case ViewerKey::Pause: paused_ = !paused_; break;
      case ViewerKey::Step:
        if (paused_) Show(shown_ + 1);
        break;
      case ViewerKey::StepBack:
        if (paused_ && shown_ > 0) Show(shown_ - 1);
        break;
      case ViewerKey::PreviousScene:
        if (PreviousScene(shown_) >= 0 && PreviousScene(shown_) != shown_) Show(PreviousScene(shown_));
        break;
      default: break;
    }
  }
  // The burst is over: its moves land.
  void Next() {
    Land();
    burst_ = false;
    log_ << ';';
  }
  Plan Finish() {
    Next();
    Wait(std::min<std::int64_t>(20, song_.limit - shown_));
    plan_.keys.push_back({static_cast<std::int64_t>(plan_.frames.size()), 0, ViewerKey::Quit});
    plan_.log = log_.str();
    return plan_;
  }

 private:
  void Show(std::int64_t frame) {
    shown_ = frame;
    plan_.frames.push_back(frame);
  }
  void Land() {
    if (moving_ >= 0) Show(moving_);
    moving_ = -1;
  }

  const Song& song_;
  Plan plan_;
  std::int64_t shown_;
  bool paused_;
  std::int64_t moving_ = -1;
  bool burst_ = false;
  std::ostringstream log_;
};

Plan RandomPlan(const Song& song, std::uint32_t seed, int presses) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  const bool paused = pick(2) == 0;
  Planner p(song, paused, pick(2 * 685 + 1) - 685);
  for (int pressed = 0; pressed < presses; p.Next()) {
    const std::int64_t idles = p.paused() ? pick(3) : 0;
    p.Wait(std::min<std::int64_t>(pick(41), song.limit - p.shown()));
    const int burst = pick(4) == 0 ? 2 + pick(3) : 1;
    for (int b = 0; b < burst; ++b, ++pressed) {
      const int k = pick(15);
      ViewerKey key = k < 3    ? ViewerKey::Forward
                      : k < 5  ? ViewerKey::Back
                      : k < 6  ? ViewerKey::Restart
                      : k < 8  ? ViewerKey::NextScene
                      : k < 10 ? ViewerKey::Pause
                      : k < 12 ? ViewerKey::Step
                      : k < 13 ? ViewerKey::StepBack
                               : ViewerKey::PreviousScene;
      // Within the part of the show the recording holds.
      if (key == ViewerKey::Forward && p.from() + 700 >= song.limit) key = ViewerKey::Back;
      if (key == ViewerKey::NextScene) {
        // In the plasma PageDown ends the show; in the endless song's
        // landscape, which never ends, it gives up.
        const std::int64_t next = p.NextScene(p.from());
        if ((next < 0 && song.index->complete) || next >= song.limit) key = ViewerKey::Restart;
      }
      if ((key == ViewerKey::Step || key == ViewerKey::StepBack) && !p.paused()) key = ViewerKey::Pause;
      if (key == ViewerKey::Step && p.from() + 1 >= song.limit) key = ViewerKey::Restart;
      p.Press(key, idles);
    }
  }
  return p.Finish();
}

// The value of a panel line "name value", or -1.
std::int64_t LineValue(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.rfind(name + ' ', 0) == 0) return std::strtoll(l.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

// What the viewer told the platform besides the frames.
struct Told {
  std::vector<std::string> feedbacks;
  std::vector<double> pace_factors;
};

// Plays the plan; the first frame that differs from the plan's, or success.
// beside: the seeks land from an index made beside the show (only as far as
// they need it) in place of the song's, made before.
::testing::AssertionResult Follows(const Song& song, const Plan& plan, Told* told = nullptr, bool beside = false) {
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  platform.set_lines_always(true);
  platform.set_keys(plan.keys);
  struct Seen {
    std::uint64_t sum;
    std::int64_t frame, order, row;
  };
  std::vector<Seen> seen;
  std::ostringstream out, err;
  ViewerSettings settings;
  settings.paused = plan.paused_start;
  settings.start_at = plan.start_at;
  settings.speed = plan.speed;
  ShowSetup setup = test::ViewerSetup(platform, kSeed, out, err, settings);
  if (beside)
    setup.start_kept_music = KeptMusicOf(song.path);
  else
    setup.seek_index = song.index;
  ShowSetup::SeekCounts counts;
  setup.seek_counts = &counts;
  int wrong_jumps = 0;
  setup.start_music = [&](bool held) {
    return MusicStart{std::make_unique<LiveModel>(song.index->song, song.recording.info, clock, held, plan.heard_offset, wrong_jumps),
                      ""};
  };
  setup.after_present = [&](const PresentedFrame& f) {
    const std::vector<std::string>& lines = platform.overlay().lines;
    seen.push_back({FrameChecksum(f.screen, ExpandDacPalette(f.palette)), LineValue(lines, "frame"),
                    LineValue(lines, "order"), LineValue(lines, "row")});
    return true;
  };
  const int code = RunShow(setup);
  if (told) {
    for (const ScriptedPlatform::Feedback& f : platform.feedbacks()) told->feedbacks.push_back(f.text);
    told->pace_factors = platform.pace_factors();
  }
  const auto fail = [&] { return ::testing::AssertionFailure() << plan.log << "\n  "; };
  if (code != 0) return fail() << "exit code " << code << ": " << err.str();
  if (platform.keys_given() != plan.keys.size())
    return fail() << platform.keys_given() << " of " << plan.keys.size() << " keys taken";
  // Only a seek to a scene that never begins runs the show on.
  if (counts.fallbacks != plan.give_ups)
    return fail() << counts.fallbacks << " seeks not served by the index, " << plan.give_ups << " planned";
  if (wrong_jumps != 0) return fail() << wrong_jumps << " jumps of the show not where the song made them";
  const Recording& r = song.recording;
  for (std::size_t i = 0; i < std::min(seen.size(), plan.frames.size()); ++i) {
    const auto n = static_cast<std::size_t>(plan.frames[i]);
    if (seen[i].sum != r.sums[n]) {
      std::int64_t found = -1;
      for (std::size_t j = 0; j < r.sums.size() && found < 0; ++j)
        if (r.sums[j] == seen[i].sum) found = static_cast<std::int64_t>(j);
      return fail() << "seen frame " << i + 1 << " should be the recording's frame " << n << "; it is "
                    << (found < 0 ? std::string("in no frame of the recording")
                                  : "its frame " + std::to_string(found));
    }
    const MusicInfo kept = song.index->song.InfoAt(SampleAt(static_cast<std::int64_t>(n) + 1));
    const bool kept_rows = plan.kept_rows && seen[i].order == kept.position && seen[i].row == kept.row;
    if (seen[i].frame != static_cast<std::int64_t>(n) + 1 ||
        (!kept_rows && (seen[i].order != r.info[n].position || seen[i].row != r.info[n].row)))
      return fail() << "seen frame " << i + 1 << " (the recording's frame " << n << ") tells frame "
                    << seen[i].frame << ", order " << seen[i].order << ", row " << seen[i].row
                    << "; the timeline: frame " << n + 1 << ", order " << r.info[n].position << ", row "
                    << r.info[n].row;
  }
  if (seen.size() != plan.frames.size())
    return fail() << seen.size() << " frames seen, " << plan.frames.size() << " planned";
  return ::testing::AssertionSuccess();
}

// The ways a viewer found where the frames left the recording: steps
// before a seek, steps before playing on, Right from the first frame after
// different histories. Each with the heard point before and after the
// song's own.
TEST(Keys, StepsAndSeeksFollowTheRecording) {
  using K = ViewerKey;
  const Song& song = SongFor("default");
  const auto at = [](std::int64_t seconds) {
    return ShowPoint{ShowScene::None, ShowTime{seconds, 1}, std::to_string(seconds)};
  };
  struct Case {
    const char* name;
    bool paused;
    std::optional<ShowPoint> start_at;
    std::int64_t start;  // the recording's frame seen first
    std::function<void(Planner&)> keys;
  };
  const auto steps = [](Planner& p, int n) {
    for (int i = 0; i < n; ++i) {
      p.Press(K::Step, 1);
      p.Next();
    }
  };
  const Case cases[] = {
      {"--paused --start-at 20, three steps, Right", true, at(20), 1399,
       [&](Planner& p) { steps(p, 3); p.Press(K::Forward, 1); }},
      {"--paused --start-at 20, 70 steps, Right", true, at(20), 1399,
       [&](Planner& p) { steps(p, 70); p.Press(K::Forward, 1); }},
      {"--paused --start-at 20, 70 steps, Left", true, at(20), 1399,
       [&](Planner& p) { steps(p, 70); p.Press(K::Back, 1); }},
      {"--paused --start-at 24, 55 steps, Space, 0.3 s, Space", true, at(24), 1679,
       [&](Planner& p) {
         steps(p, 55);
         p.Press(K::Pause, 1);
         p.Next();
         p.Wait(21);
         p.Press(K::Pause);
         p.Next();
         steps(p, 2);
       }},
      {"--paused, Right", true, {}, 0, [&](Planner& p) { p.Press(K::Forward, 1); }},
      {"half a second, Home, Right", false, {}, 0,
       [&](Planner& p) {
         p.Wait(35);
         p.Press(K::Restart);
         p.Next();
         p.Press(K::Forward);
       }},
      {"--paused, two steps, Space, Right", true, {}, 0,
       [&](Planner& p) {
         steps(p, 2);
         p.Press(K::Pause, 1);
         p.Press(K::Forward);
       }},
      {"Right, two frames, Right", false, {}, 0,
       [&](Planner& p) {
         p.Press(K::Forward);
         p.Next();
         p.Wait(2);
         p.Press(K::Forward);
       }},
  };
  for (const Case& c : cases) {
    for (const std::int64_t heard : {-300, 300}) {
      Planner p(song, c.paused, heard, c.start, c.start_at);
      c.keys(p);
      EXPECT_TRUE(Follows(song, p.Finish())) << c.name;
    }
  }
}

// --start-at a time lands on the frame on screen then, playing or paused,
// and goes on with the recording's frames.
TEST(Keys, AStartAtATimeLandsOnTheFrameOnScreenThen) {
  const Song& song = SongFor("default");
  for (const char* text : {"0.01", "0.02", "0.03", "20", "20.005", "20.015", "24.99", "1:00.5"}) {
    const std::optional<ShowPoint> point = ParseShowPoint(text);
    ASSERT_TRUE(point);
    const std::int64_t frame = FrameOnScreenAt(point->time);  // counted from 1
    for (const bool paused : {false, true}) {
      Planner p(song, paused, 0, frame - 1, point);
      if (paused) {
        p.Press(ViewerKey::Step, 1);
        p.Next();
      }
      EXPECT_TRUE(Follows(song, p.Finish())) << "--start-at " << text;
    }
  }
}

// At --speed 0.5 and 2 the show is the recording's frames, every one in
// order, presented at 35 and 140 a second; [ and ] halve and double the
// speed within 1/8 and 4, each change landing on the frame after the one on
// screen, so the frames stay the recording's, in order, through them all.
TEST(Speed, EveryFrameIsTheRecordingsInOrderAtEverySpeed) {
  using K = ViewerKey;
  const Song& song = SongFor("default");
  for (const double speed : {0.5, 2.0}) {
    Planner p(song, false, 0);
    p.Wait(song.limit - 21);
    Plan plan = p.Finish();
    plan.speed = speed;
    plan.kept_rows = true;
    Told told;
    EXPECT_TRUE(Follows(song, plan, &told)) << "--speed " << speed;
    EXPECT_EQ(told.pace_factors, std::vector<double>{speed});
  }
  Planner p(song, false, 0);
  p.Wait(100);
  p.Press(K::Slower);
  p.Next();
  p.Wait(50);
  for (int i = 0; i < 3; ++i) p.Press(K::Slower);
  p.Next();
  p.Wait(50);
  for (int i = 0; i < 6; ++i) p.Press(K::Faster);
  p.Next();
  p.Wait(50);
  p.Press(K::Pause);
  p.Next();
  p.Press(K::Slower, 1);  // paused: the same frame again, at the new speed
  p.Press(K::Step, 1);
  p.Next();
  Plan plan = p.Finish();
  // The frame on screen lands again while paused.
  plan.frames.insert(plan.frames.end() - 1, plan.frames[plan.frames.size() - 2]);
  plan.kept_rows = true;
  Told told;
  EXPECT_TRUE(Follows(song, plan, &told));
  const std::vector<std::string> said = {"speed 0.5\u00d7", "speed 0.25\u00d7", "speed 0.125\u00d7",
                                         "speed 0.125\u00d7", "speed 0.25\u00d7", "speed 0.5\u00d7",
                                         "speed 1\u00d7", "speed 2\u00d7", "speed 4\u00d7", "speed 4\u00d7",
                                         "paused", "speed 2\u00d7", "frame "};
  ASSERT_EQ(told.feedbacks.size(), said.size());
  for (std::size_t i = 0; i < said.size(); ++i)
    EXPECT_EQ(told.feedbacks[i].rfind(said[i], 0), 0u) << told.feedbacks[i];
  EXPECT_EQ(told.pace_factors, (std::vector<double>{0.5, 0.25, 0.125, 0.25, 0.5, 1, 2, 4, 2}));
}

// `,` and PageUp, paused at and around every scene's first frame: `,` is the
// recording's frame before, across a scene's first frame too; PageUp goes to
// the scene's first frame, or within 1 s of it to the one before's.
TEST(Keys, StepBackAndPreviousSceneAroundEverySceneStart) {
  using K = ViewerKey;
  for (const char* name : {"default", "endless"}) {
    const Song& song = SongFor(name);
    for (const std::int64_t start : song.recording.scene_starts) {
      for (const std::int64_t n : {start - 2, start - 1, start, start + 1, start + 69, start + 70}) {
        if (n < 1) continue;
        Planner p(song, true, 0, n, ShowPoint{ShowScene::None, ShowTime{n + 1, kRecordFps}});
        for (const K key : {K::StepBack, K::StepBack, K::PreviousScene, K::PreviousScene, K::Step, K::StepBack}) {
          p.Press(key, 1);
          p.Next();
        }
        EXPECT_TRUE(Follows(song, p.Finish())) << name << ", paused at frame " << n;
      }
    }
  }
}

// The song by its name (a string, so that the test names show the name, not its address).
class RandomKeys : public ::testing::TestWithParam<std::tuple<std::string, std::uint32_t>> {};

TEST_P(RandomKeys, EveryFrameSeenIsTheRecordingsFrameTheKeysLeadTo) {
  const Song& song = SongFor(std::get<0>(GetParam()));
  const std::uint32_t seed = std::get<1>(GetParam());
  EXPECT_TRUE(Follows(song, RandomPlan(song, seed, 30))) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Songs, RandomKeys,
                         ::testing::Combine(::testing::Values(std::string("default"), std::string("endless")),
                                            ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u)));

// The same with the index made beside the show, as the program makes it:
// a seek past what is made so far waits for it, and lands on the same frame.
class RandomKeysBeside : public RandomKeys {};

TEST_P(RandomKeysBeside, EveryFrameSeenIsTheRecordingsFrameTheKeysLeadTo) {
  const Song& song = SongFor(std::get<0>(GetParam()));
  const std::uint32_t seed = std::get<1>(GetParam());
  EXPECT_TRUE(Follows(song, RandomPlan(song, seed, 30), nullptr, true)) << "seed " << seed;
}

// One of them also under ThreadSanitizer (the "Songs" one: see the
// CMakeLists), where a run takes most of a minute.
INSTANTIATE_TEST_SUITE_P(Songs, RandomKeysBeside, ::testing::Values(std::make_tuple(std::string("default"), 1u)));
INSTANTIATE_TEST_SUITE_P(MoreSeeds, RandomKeysBeside,
                         ::testing::Values(std::make_tuple(std::string("endless"), 1u),
                                           std::make_tuple(std::string("default"), 2u),
                                           std::make_tuple(std::string("endless"), 2u),
                                           std::make_tuple(std::string("default"), 3u),
                                           std::make_tuple(std::string("endless"), 3u)));

// New seeds for as long as INTRO_RANDOM_KEYS_SECONDS says (not at all
// unless it is set).
TEST(RandomKeysForAWhile, NewSeedsUntilTheTimeIsUp) {
  const char* seconds = std::getenv("INTRO_RANDOM_KEYS_SECONDS");
  if (!seconds || std::atoi(seconds) <= 0) GTEST_SKIP() << "INTRO_RANDOM_KEYS_SECONDS is not set";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
  std::uint32_t seed = std::getenv("INTRO_RANDOM_KEYS_FIRST_SEED")
                          ? static_cast<std::uint32_t>(std::strtoul(std::getenv("INTRO_RANDOM_KEYS_FIRST_SEED"), nullptr, 10))
                          : static_cast<std::uint32_t>(std::random_device{}());
  int runs = 0;
  for (; std::chrono::steady_clock::now() < until; ++seed, ++runs) {
    // Every other pair of seeds with the index made beside the show.
    const Song& song = SongFor(seed % 2 == 0 ? "default" : "endless");
    const bool beside = seed / 2 % 2 == 1;
    ASSERT_TRUE(Follows(song, RandomPlan(song, seed, 60), nullptr, beside))
        << "seed " << seed << (beside ? ", the index made beside the show" : "");
  }
  std::cout << runs << " runs of random keys\n";
}

}  // namespace
}  // namespace intro
