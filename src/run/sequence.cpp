// sequence.cpp -- the whole run, in the order it happens.
#include "run/sequence.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <limits>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>

#include "base/timing.h"
#include "platform/null_platform.h"
#include "show/present.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

// Lines are flushed as they are written: a viewer may watch stdout live.
void WriteLine(std::ostream& out, const char* text) { out << text << '\n' << std::flush; }

void Transitions(State& s, int count) {
  for (int i = 0; i < count; ++i) ScreenTransition(s);
}

void Begin(State& s, const char* name, int awaits_position = -1, int frames = -1) {
  s.step = SceneStart{name, awaits_position, frames};
  s.step_began = s.presented;
  if (s.scene_started) s.scene_started(s.step);
}

// The graphics phase, the scenes in their order with the transitions between
// them, as a list of steps that a run can enter again: before any step, or
// between two frames of a step's scene loop (the State then holds all there
// is of the loop).
struct Step {
  void (*start)(State&);
  bool (*frame)(State&);  // one frame of the loop and its end test; null: no loop
  void (*end)(State&);    // after the loop; may be null
};

void OpenGraphics(State& s) {
  SetVideoMode(s, 0x13);
  SetPaletteRamp(s);
}
void BeginTitle(State& s) {
  SetMusicPosition(s, 3);
  Begin(s, "title", -1, kTitleFrames);
  StartTitle(s);
}
void BeginRing(State& s) {
  ClearPage(s.Page1.span());
  Transitions(s, 2);
  Begin(s, "ring", 11);
  StartObject(s);
}
void BeginLandscape(State& s) {
  Begin(s, "transitions");
  Transitions(s, 2);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page5.span());
  Transitions(s, 2);
  Begin(s, "landscape", 13);
  StartLandscape(s);
}
void FirstClouds(State& s) {
  Begin(s, "textures");
  Transitions(s, 2);
  BuildCloudTexture(s);
  Transitions(s, 2);
}
void FirstSquares(State& s) {
  SquareScatter(s, 1);
  Transitions(s, 1);
}
void SecondClouds(State& s) {
  BuildCloudTexture(s);
  Transitions(s, 1);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  Transitions(s, 1);
}
void SecondSquares(State& s) {
  SquareScatter(s, 2);
  Transitions(s, 1);
}
void BeginTunnel(State& s) {
  Begin(s, "tunnel", 16);
  StartTunnel(s);
}

constexpr Step kSteps[] = {
    {OpenGraphics, nullptr, nullptr},  {BeginTitle, TitleStep, nullptr},
    {BeginRing, ObjectStep, EndObject}, {BeginLandscape, LandscapeStep, nullptr},
    {FirstClouds, nullptr, nullptr},   {FirstSquares, nullptr, nullptr},
    {SecondClouds, nullptr, nullptr},  {SecondSquares, nullptr, nullptr},
    {BeginTunnel, TunnelStep, nullptr},
};
constexpr int kStepCount = static_cast<int>(std::size(kSteps));

// Told where the run can be entered again, before it goes on from there.
using Checkpoint = std::function<void(State&, int step, bool in_loop)>;

// From step `step` (between two frames of its loop when in_loop) to the end.
void PlaySequence(State& s, int step, bool in_loop, const Checkpoint* checkpoint = nullptr) {
  for (int i = step; i < kStepCount; ++i) {
    const Step& st = kSteps[i];
    if (!(i == step && in_loop)) {
      if (checkpoint) (*checkpoint)(s, i, false);
      st.start(s);
    }
    if (st.frame) {
      for (;;) {
        if (checkpoint) (*checkpoint)(s, i, true);
        if (!st.frame(s)) break;
      }
    }
    if (st.end) st.end(s);
  }
}

bool SameSeed(TimeOfDay a, TimeOfDay b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
         a.hundredths == b.hundredths;
}

void NewState(std::unique_ptr<State>& state, Platform& platform, Music* music, TimeOfDay seed) {
  state = std::make_unique<State>();
  State& s = *state;
  s.platform = &platform;
  s.music = music;
  SetText(s.TextString, "");
  s.RandomState = SeedFromTime(seed);
}

// The index of one seed's run, made on a thread of its own only as far as
// seeks can need it: kAhead frames past the frame on screen, and on at once
// as far as a seek asks. The run pauses between two frames whenever it is
// that far, or when the show's thread reads the index (Hold): the index is
// then the reader's alone. Seeks land from it where it holds the point, and
// the song after the landing is heard from the song it kept (which the run
// may still grow as it is heard: the kept song has a lock of its own).
class SeekIndexMaker final : public SeekPoints {
 public:
  // How far the run goes ahead of the frame on screen.
  static constexpr std::int64_t kAhead = 20 * kRecordFps;
  // Made past a landing before it lands: the song heard from there is kept
  // while the run goes on ahead again.
  static constexpr std::int64_t kPast = 2 * kRecordFps;
  // What a search for a scene asks for at a time.
  static constexpr std::int64_t kSearchStep = 2 * kRecordFps;
  static constexpr std::int64_t kWhole = std::numeric_limits<std::int64_t>::max();

  SeekIndexMaker(const ShowSetup& setup, TimeOfDay seed, Platform& platform)
      : setup_(setup), seed_(seed), platform_(platform) {
    if (setup.seek_index && SameSeed(setup.seek_index->seed, seed)) {
      made_before_ = setup.seek_index;
      return;
    }
    if (setup.finish_seek_index && SameSeed(setup.pending_index_seed, seed)) {
      pending_ = setup.finish_seek_index;
      return;
    }
    if (!setup.start_kept_music) return;  // no index for this seed
    running_ = true;
    thread_ = std::thread([this] {
      const bool made = MakeSeekIndex(setup_.start_kept_music, seed_, setup_.allocate, &stop_, index_,
                                      [this] { BetweenFrames(); });
      std::lock_guard lock(gate_);
      ready_ = made;
      made_ = index_.frames;
      done_ = true;
      running_ = false;
      changed_.notify_all();
    });
  }
  ~SeekIndexMaker() override {
    {
      std::lock_guard lock(gate_);
      stop_.store(true, std::memory_order_relaxed);
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  TimeOfDay seed() const { return seed_; }

  // The index, to be read until the Hold ends, made at least `frames` frames
  // far (or to its end); null when its run could not be made. Waited for on
  // the show's thread: the window's events are taken meanwhile, and a
  // closed window or a stop signal gives the wait up (the run stops, the
  // seek falls back), so the show ends at once rather than after the index.
  class Hold {
   public:
    Hold(SeekIndexMaker& maker, std::int64_t frames) : maker_(&maker), index_(maker.Acquire(frames, held_)) {}
    ~Hold() { Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    const SeekIndex* get() const { return index_; }
    // Lets the run go on; the index is not to be read any more (a complete
    // one may: nothing changes it).
    void Release() {
      if (held_) maker_->Let();
      held_ = false;
    }

   private:
    SeekIndexMaker* maker_;
    bool held_ = false;
    const SeekIndex* index_;
  };

  // The frame on screen: the run goes on to kAhead frames past it.
  void Shown(std::int64_t frame) {
    shown_ = std::max(shown_, frame);
    if (!thread_.joinable() || frame + kAhead <= asked_ahead_) return;
    // Asked for a second more at a time: the run is woken once a second.
    asked_ahead_ = frame + kAhead + kRecordFps;
    std::lock_guard lock(gate_);
    wanted_ = std::max(wanted_, asked_ahead_);
    changed_.notify_all();
  }

  std::int64_t SceneFrame(ShowScene scene) override {
    // A scene begun by the frame on screen is in the index.
    const Hold hold(*this, shown_ + kPast);
    const SeekIndex* index = hold.get();
    if (!index || scene == ShowScene::None) return -1;
    const std::int64_t f = index->scene_frames[scene];
    return f > 0 ? f : -1;
  }

  const KeptSong* Kept(std::int64_t song_frame) override {
    const auto hold = HoldSong(std::max<std::int64_t>(0, song_frame));
    const SeekIndex* index = hold->get();
    if (!index || song_frame < 0 || song_frame > index->song.frames()) return nullptr;
    // Read on without the hold: the kept song keeps its own lock.
    return &index->song;
  }

  bool Complete() override {
    const Hold hold(*this, kWhole);
    return hold.get() && hold.get()->complete;
  }

  std::optional<std::int64_t> Landing(const SkipTarget& target) override {
    std::optional<std::int64_t> frame = Resolve(target);
    if (setup_.seek_counts) {
      ++setup_.seek_counts->seeks;
      if (!frame) ++setup_.seek_counts->fallbacks;
    }
    return frame;
  }

 private:
  const SeekIndex* Acquire(std::int64_t frames, bool& held) {
    held = false;
    if (pending_) {
      made_before_ = pending_();
      pending_ = nullptr;
    }
    if (made_before_) return made_before_.get();
    if (!thread_.joinable()) return nullptr;
    // A hold within a hold (the show's thread reads on): the index as it is.
    if (holds_ > 0) {
      ++holds_;
      held = true;
      return ready_index();
    }
    std::unique_lock lock(gate_);
    want_ = true;
    need_ = frames;
    changed_.notify_all();
    while (!stop_.load(std::memory_order_relaxed) && (running_ || (made_ < frames && !done_))) {
      changed_.wait_for(lock, std::chrono::milliseconds(5));
      // The window's events are taken with the run free to go on.
      lock.unlock();
      const bool quit = platform_.QuitRequested();
      lock.lock();
      if (quit) stop_.store(true, std::memory_order_relaxed);
    }
    if (stop_.load(std::memory_order_relaxed)) {
      want_ = false;
      changed_.notify_all();
      return nullptr;
    }
    holds_ = 1;
    held = true;
    return ready_index();
  }

  // Under a hold, or once done: the index, or null when it could not be made.
  const SeekIndex* ready_index() const {
    if (stop_.load(std::memory_order_relaxed)) return nullptr;
    return !done_ || ready_ ? &index_ : nullptr;
  }

  void Let() {
    if (--holds_ > 0) return;
    std::lock_guard lock(gate_);
    want_ = false;
    changed_.notify_all();
  }

  // On the run's thread, between two of its frames: on, or a pause while
  // the show's thread reads the index or the run is far enough ahead.
  void BetweenFrames() {
    std::unique_lock lock(gate_);
    made_ = index_.frames;
    const auto go_on = [this] {
      return stop_.load(std::memory_order_relaxed) || (want_ ? made_ < need_ : made_ < wanted_);
    };
    if (go_on()) return;
    running_ = false;
    changed_.notify_all();
    changed_.wait(lock, go_on);
    running_ = true;
  }

  // The index held, made far enough for `enough`, or to its end: `far`
  // frames first, then a step more at a time.
  std::unique_ptr<Hold> HoldUntil(std::int64_t far, const std::function<bool(const SeekIndex&)>& enough) {
    for (;; far += kSearchStep) {
      auto hold = std::make_unique<Hold>(*this, far);
      const SeekIndex* index = hold->get();
      if (!index || enough(*index) || index->frames < far) return hold;
    }
  }

  // Held, made so far that the song is kept a little past song frame `at`
  // (where the run does not ask the song, it renders it later).
  std::unique_ptr<Hold> HoldSong(std::int64_t at) {
    return HoldUntil(SeekIndex::FrameAtSong(at) + kPast,
                     [at](const SeekIndex& index) { return at + kPast * kAudioRate / kRecordFps <= index.song.frames(); });
  }

  static std::optional<std::int64_t> FirstSceneFrom(const SeekIndex& index, ShowScene from) {
    std::optional<std::int64_t> first;
    for (const ShowScene scene : kShowScenes) {
      const std::int64_t f = index.scene_frames[scene];
      if (scene >= from && f > 0 && (!first || f < *first)) first = f;
    }
    return first;
  }

  std::optional<std::int64_t> Resolve(const SkipTarget& target) {
    std::int64_t frame = 0;
    switch (target.kind) {
      case SkipTarget::Kind::None:
      case SkipTarget::Kind::Frame:
        frame = SeekIndex::FrameAtSong(target.frame);
        break;
      case SkipTarget::Kind::Scene: {
        // Made on until a scene at or after the target has begun, or to the end.
        const auto hold = HoldUntil(shown_ + kPast, [&target](const SeekIndex& index) {
          return FirstSceneFrom(index, target.scene).has_value();
        });
        const SeekIndex* index = hold->get();
        if (!index) return std::nullopt;
        const std::optional<std::int64_t> first = FirstSceneFrom(*index, target.scene);
        if (!first) return index->complete ? std::optional<std::int64_t>(index->frames) : std::nullopt;
        frame = *first;
        break;
      }
      case SkipTarget::Kind::End: {
        const Hold hold(*this, kWhole);
        const SeekIndex* index = hold.get();
        if (!index || !index->complete) return std::nullopt;
        return index->frames;
      }
    }
    const std::int64_t song_after = VirtualClock{kRecordFps, frame + 1}.SampleAt(kAudioRate);
    const auto hold = HoldSong(song_after);
    const SeekIndex* index = hold->get();
    if (!index) return std::nullopt;
    // Past the run's last frame: the show has ended there (a complete run),
    // or the index does not reach so far.
    if (frame >= index->frames) return index->complete ? std::optional<std::int64_t>(index->frames) : std::nullopt;
    // After the landing the song is heard from the kept one.
    if (song_after > index->song.frames()) return std::nullopt;
    return frame;
  }

  const ShowSetup& setup_;
  const TimeOfDay seed_;
  Platform& platform_;
  std::shared_ptr<const SeekIndex> made_before_;
  std::function<std::shared_ptr<const SeekIndex>()> pending_;  // asked for once
  // The show's thread only.
  std::int64_t shown_ = 0;
  std::int64_t asked_ahead_ = 0;
  int holds_ = 0;
  // Between the threads, under gate_.
  std::mutex gate_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  bool running_ = false;  // the run is between two pauses: the index is its own
  bool want_ = false;     // the show's thread waits for the index, made need_ far
  std::int64_t need_ = 0;
  std::int64_t wanted_ = kAhead;  // how far the run goes unasked
  std::int64_t made_ = 0;         // frames made at the last pause
  bool done_ = false;             // the run has ended (made or given up)
  bool ready_ = false;            // ... and made the index
  // The run's own while running_.
  SeekIndex index_;
  std::thread thread_;
};

}  // namespace

void ReportMusicError(std::ostream& err, const std::string& error, const std::string& hint) {
  err << "MIDAS Error: " << error << '\n';
  if (!hint.empty()) err << hint << '\n';
  err << std::flush;
}

bool MakeSeekIndex(const std::function<MusicStart(const VirtualClock&, KeptSong&)>& start_kept_music,
                   TimeOfDay seed, const PageAllocator& allocate, const std::atomic<bool>* stop,
                   SeekIndex& index, const std::function<void()>& after_frame) {
  index = SeekIndex{};
  index.seed = seed;
  index.song.budget_frames = kKeptSongFrames;
  // Reserved, not touched: only what the song fills becomes resident, and
  // the kept samples are never moved while the run grows them.
  index.song.samples.reserve(static_cast<std::size_t>(2 * kKeptSongFrames));
  if (!start_kept_music) return false;
  VirtualClock clock;  // the recording's clock: one frame a present
  NullPlatform platform(clock);
  MusicStart started = start_kept_music(clock, index.song);
  if (!started.music) return false;
  AnsweringMusic music(*started.music, index.answers);
  std::unique_ptr<State> state;
  NewState(state, platform, &music, seed);
  State& s = *state;
  if (!PrepareState(s, allocate)) {
    music.Stop();
    return false;
  }
  s.after_present = [&](const PresentedFrame& frame) {
    const std::int64_t n = clock.frames - 1;
    if (frame.begins != ShowScene::None) {
      std::int64_t& first = index.scene_frames[frame.begins];
      if (first == 0) first = n;
    }
    index.frames = clock.frames;  // as far as it is made
    if (after_frame) after_frame();
    // A song that never ends the show is kept no further than its budget.
    return !(stop && stop->load(std::memory_order_relaxed)) &&
           VirtualClock{kRecordFps, clock.frames}.SampleAt(kAudioRate) < index.song.budget_frames;
  };
  const Checkpoint checkpoint = [&](State& st, int step, bool in_loop) {
    if (!index.snapshots.empty() && clock.frames - index.snapshots.back().frame < kSnapshotEvery) return;
    const Snapshot* previous = index.snapshots.empty() ? nullptr : &index.snapshots.back();
    Snapshot c = SaveSnapshot(st, previous);
    c.frame = clock.frames;
    c.resumes = step;
    c.in_loop = in_loop;
    c.answer = index.answers.size();
    index.snapshots.push_back(std::move(c));
  };
  bool complete = true;
  try {
    PlaySequence(s, 0, false, &checkpoint);
  } catch (const ShowInterrupted&) {
    complete = false;
  }
  ReleaseState(s);
  music.Stop();
  index.frames = clock.frames;
  index.complete = complete;
  index.snapshots.shrink_to_fit();
  index.answers.shrink_to_fit();
  return true;
}

namespace {

// The show from "blah" to the closing lines, run after run in one window
// (a viewer's seeks, restarts and loops): one run, the landings of its seeks,
// the next run. What the loop carries from one to the next is its members.
class ShowRunner {
 public:
  explicit ShowRunner(const ShowSetup& setup)
      : setup_(setup),
        out_(setup.out ? *setup.out : std::cout),
        err_(setup.err ? *setup.err : std::cerr),
        platform_(*setup.platform) {}

  int Run();

 private:
  enum class End { Ended, Stopped, Restart };

  // A fresh State and the song just started, with the viewer told of the
  // run; false when the pages cannot be had.
  bool BeginRun();
  // The run from its start, or from the landing of each seek, to its end.
  End PlayRun();
  // Lands on frame *seek_ from the index and plays on from there; false when
  // that frame is past the run's last (the show has ended there).
  bool Land(bool first_landing);
  // After a run that ended as `end` and went on: the next run's seed, start
  // point and song; false when the song does not start.
  bool BeginNextRun(End end);
  // The song as it plays the kept one after a landing; null: no seeks.
  SteerableMusic* Seekable(Music* music) const;

  const ShowSetup& setup_;
  std::ostream& out_;
  std::ostream& err_;
  Platform& platform_;
  std::optional<Viewer> viewer_;
  SkipTarget target_;  // where the next run begins to be seen
  MusicStart started_;  // the next run's song
  TimeOfDay seed_{};
  // Seeks land from an index of the run when the song can be heard from a
  // kept copy; one index per seed, made beside the show.
  std::unique_ptr<SeekIndexMaker> index_maker_;
  // The state is large (the Screen and the tables); it lives on the heap.
  // Every run has its own; the last one sees the shutdown.
  std::unique_ptr<State> state_;
  bool window_ = false;    // open since the first run
  bool graphics_ = false;  // the platform has been put in the graphics mode
  // The first run starts unseen at the viewer's start_at; when it ends still
  // unseen, that point never came.
  bool starting_ = false;
  bool start_missed_ = false;

  // The run under way.
  Music* song_ = nullptr;
  SteerableMusic* kept_player_ = nullptr;
  std::optional<std::int64_t> seek_;  // a frame to land on from the index
  std::optional<ReplayedMusic> replayed_;
  bool start_past_end_ = false;  // the start point's seek lands past the show's end
  std::int64_t restart_frame_ = 0;
  // The index held while a landing runs on to its frame.
  std::optional<SeekIndexMaker::Hold> hold_;
};

SteerableMusic* ShowRunner::Seekable(Music* music) const {
  auto* steerable = dynamic_cast<SteerableMusic*>(music);
  const bool can = viewer_ && (setup_.start_kept_music || setup_.seek_index || setup_.finish_seek_index) && steerable &&
                   steerable->CanPlayKept();
  return can ? steerable : nullptr;
}

int ShowRunner::Run() {
  if (setup_.viewer) {
    viewer_.emplace(platform_, out_, err_, *setup_.viewer);
    if (setup_.viewer->start_at) target_ = TargetOf(*setup_.viewer->start_at);
  }
  // A show started paused holds its song from the start.
  started_ = setup_.start_music(target_.kind != SkipTarget::Kind::None || (viewer_ && viewer_->paused()));
  if (!started_.music) {
    ReportMusicError(err_, started_.error, setup_.music_error_hint);
    return kExitFailed;
  }
  WriteLine(out_, "blah");
  seed_ = setup_.seed ? *setup_.seed : platform_.GetTimeOfDay();
  starting_ = target_.kind != SkipTarget::Kind::None;
  for (;;) {
    if (!BeginRun()) {
      // The music is stopped before this exit so the device is released cleanly.
      state_->music->Stop();
      if (window_) platform_.SetVideoMode(0x03);
      err_ << "Runtime error 203 at 0001:0000." << '\n' << std::flush;
      return kExitNoMemory;
    }
    const End end = PlayRun();
    State& s = *state_;
    s.music = song_;
    ReleaseState(s);
    if (starting_ && end == End::Ended && (viewer_->unseen() || start_past_end_)) {
      start_missed_ = true;
      break;
    }
    starting_ = false;
    if (end == End::Stopped || (end == End::Ended && !(viewer_ && viewer_->settings().loop))) break;
    if (!BeginNextRun(end)) {
      platform_.SetVideoMode(0x03);
      ReportMusicError(err_, started_.error, setup_.music_error_hint);
      return kExitFailed;
    }
  }

  SetVideoMode(*state_, 0x03);
  state_->music->Stop();
  WriteLine(out_, "lyhtypylv\u00e4s on soijakastike");
  WriteLine(out_, "kauhee kiire.. yh...");
  if (start_missed_) {
    const double end_seconds = static_cast<double>(state_->presented) / kRecordFps;
    err_ << "intro: " << StartPastTheEnd(setup_.start_at_option, *setup_.viewer->start_at, end_seconds)
         << '\n' << std::flush;
    return kExitFailed;  // the viewer's start point never came
  }
  return kExitOk;
}

bool ShowRunner::BeginRun() {
  NewState(state_, platform_, started_.music.get(), seed_);
  State& s = *state_;
  if (!PrepareState(s, setup_.allocate)) return false;
  s.after_present = setup_.after_present;
  s.scene_started = setup_.scene_started;
  song_ = s.music;
  kept_player_ = Seekable(song_);
  seek_.reset();
  replayed_.reset();
  start_past_end_ = false;
  restart_frame_ = 0;
  if (viewer_) {
    s.viewer = &*viewer_;
    if (kept_player_) {
      if (!index_maker_ || !SameSeed(index_maker_->seed(), seed_)) {
        index_maker_.reset();
        index_maker_ = std::make_unique<SeekIndexMaker>(setup_, seed_, platform_);
      }
      viewer_->set_seek_points(index_maker_.get());
      // The index's run keeps ahead of the frame on screen.
      s.after_present = [maker = index_maker_.get(), &s, then = setup_.after_present](const PresentedFrame& f) {
        maker->Shown(s.presented);
        return !then || then(f);
      };
      // At a speed other than 1 every frame comes from the index's run, from
      // the first one on.
      if (viewer_->speed() != 1 && target_.kind == SkipTarget::Kind::None) {
        if (index_maker_->Complete())
          target_ = FrameTarget(0);
        else
          viewer_->DropSpeed("no index of the whole show");
      }
      if (target_.kind != SkipTarget::Kind::None) {
        seek_ = index_maker_->Landing(target_);
        if (seek_) target_ = {};
      }
    } else {
      viewer_->set_seek_points(nullptr);
      viewer_->DropSpeed("no index of the show");
    }
    viewer_->set_seed(seed_);
    viewer_->BeginRun(song_, target_);
  }
  return true;
}

ShowRunner::End ShowRunner::PlayRun() {
  State& s = *state_;
  for (bool first = true;; first = false) {
    try {
      window_ = true;
      if (!seek_) {
        graphics_ = true;  // its first step sets the mode
        PlaySequence(s, 0, false);
      } else {
        Land(first);
      }
      return End::Ended;
    } catch (const ShowSeek& to) {
      s.music = song_;
      seek_ = to.frame;
    } catch (const ShowInterrupted&) {
      // The viewer closed the window or a signal came: straight to the shutdown.
      return End::Stopped;
    } catch (const ShowRestart& restart) {
      restart_frame_ = restart.frame;
      return End::Restart;
    }
  }
}

bool ShowRunner::Land(bool first_landing) {
  State& s = *state_;
  // Held (the index's run paused) while the show runs on from the copy with
  // the kept answers, up to the landing.
  hold_.emplace(*index_maker_, *seek_ + SeekIndexMaker::kPast);
  struct LetGo {
    std::optional<SeekIndexMaker::Hold>& hold;
    ~LetGo() { hold.reset(); }
  } let_go{hold_};
  if (!hold_->get()) throw ShowInterrupted{};  // given up: the window was closed
  const SeekIndex& index = *hold_->get();
  if (*seek_ >= index.frames) {
    // Past the last frame: the show has ended there.
    start_past_end_ = starting_ && first_landing;
    s.presented = index.frames;
    return false;
  }
  const Snapshot& from = index.Before(*seek_);
  RestoreSnapshot(s, from);
  // A copy made after the mode was set: the window opens as that step would
  // have opened it (once; later seeks find it open).
  if (from.data.graphics_mode && !graphics_) {
    platform_.SetVideoMode(0x13);
    graphics_ = true;
  }
  replayed_.emplace(index.answers, from.answer);
  s.music = &*replayed_;
  const std::int64_t landing = *seek_;
  viewer_->BeginReplay(song_, landing - from.frame,
                       [this, &s, song = song_, kept_player = kept_player_, &index, landing] {
                         // The run goes on. At a speed other than 1 the show
                         // goes on from the kept answers (of a complete
                         // index: nothing changes them), its jumps heard;
                         // else from the song.
                         hold_.reset();
                         if (viewer_->speed() != 1)
                           replayed_->set_heard(song);
                         else
                           s.music = song;
                         // The frame's present has moved the recording's clock
                         // on: the song goes on from the next frame's time, as
                         // after a run on.
                         kept_player->PlayKept(index.song,
                                               VirtualClock{kRecordFps, landing + 1}.SampleAt(kAudioRate));
                       });
  PlaySequence(s, from.resumes, from.in_loop);
  return true;
}

bool ShowRunner::BeginNextRun(End end) {
  // Another run, in the same window: from the start (a loop has a new seed
  // unless one was given), or back to a point of the song.
  state_->music->Stop();
  target_ = {};
  if (end == End::Ended) {
    if (!setup_.seed) seed_ = platform_.GetTimeOfDay();
  } else if (restart_frame_ > 0) {
    target_.kind = SkipTarget::Kind::Frame;
    target_.frame = restart_frame_;
  }
  started_ = setup_.start_music(target_.kind != SkipTarget::Kind::None || viewer_->paused());
  return started_.music != nullptr;
}

}  // namespace

int RunShow(const ShowSetup& setup) { return ShowRunner(setup).Run(); }

}  // namespace intro
