#include "show/viewer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "base/timing.h"
#include "music/kept_song.h"
#include "show/present.h"
#include "show/seek.h"
#include "show/state.h"

namespace intro {

SkipTarget TargetOf(const ShowPoint& point) {
  SkipTarget t;
  if (point.scene != ShowScene::None) {
    t.kind = SkipTarget::Kind::Scene;
    t.scene = point.scene;
  } else if (point.time.num > 0) {
    // The frame on screen at that time (counted from 1; the run counts its
    // presents from 0).
    t = FrameTarget(FrameOnScreenAt(point.time) - 1);
  }
  return t;
}

SkipTarget FrameTarget(std::int64_t n) {
  SkipTarget t;
  t.kind = SkipTarget::Kind::Frame;
  t.frame = VirtualClock{kRecordFps, n + 1}.SampleAt(kAudioRate);
  return t;
}

std::int64_t Viewer::Shown(const State& s) { return std::max<std::int64_t>(0, s.presented - 1); }

bool Viewer::PutSongAt(std::int64_t n) {
  if (!seek_points_ || !music_ || !music_->CanPlayKept()) return false;
  const std::int64_t at = VirtualClock{kRecordFps, n + 1}.SampleAt(kAudioRate);
  const KeptSong* kept = seek_points_->Kept(at);
  if (!kept) return false;
  music_->PlayKept(*kept, at);
  return true;
}

Viewer::Viewer(Platform& platform, std::ostream& out, std::ostream& err, ViewerSettings settings)
    : platform_(platform), out_(out), err_(err), settings_(std::move(settings)),
      paused_(settings_.paused), volume_(std::clamp(settings_.volume, 0, 100)),
      panel_(settings_.info ? PanelSize::Info : PanelSize::Closed) {
  clock_.fps = kRecordFps;
  speed_ = std::clamp(settings_.speed, kMinSpeed, kMaxSpeed);
  if (speed_ != 1) platform_.SetPaceFactor(speed_);
  platform_.SetOverlaySource(this);
  if (paused_) platform_.ShowPaused(true);
}

Viewer::~Viewer() { platform_.SetOverlaySource(nullptr); }

void Viewer::BeginRun(Music* music, SkipTarget target) {
  music_ = dynamic_cast<SteerableMusic*>(music);
  following_ = stepping_ = false;
  target_ = {};
  if (!music_) return;
  ApplyVolume();
  music_->SetTempo(speed_);
  if (paused_) music_->Pause(true);
  // A run that begins paused shows its first frame on the virtual clock, as
  // a step would: the song is at that frame's time, as in a recording, and
  // every step from there is the recording's next frame.
  if (paused_ && target.kind == SkipTarget::Kind::None) {
    target.kind = SkipTarget::Kind::Frame;
    target.frame = 1;
  }
  if (target.kind != SkipTarget::Kind::None) StartRun(target);
}

void Viewer::BeginReplay(Music* music, std::int64_t unseen, std::function<void()> landed) {
  if (following_) EndFollowing();  // a run begun paused steps to its first frame: not now
  music_ = dynamic_cast<SteerableMusic*>(music);
  if (music_) music_->SetTempo(speed_);
  following_ = stepping_ = false;
  target_ = {};
  replaying_ = true;
  replay_left_ = unseen;
  landing_ = false;
  landed_ = std::move(landed);
}

void Viewer::TrySeek(const SkipTarget& target) {
  if (!seek_points_ || !music_ || !music_->CanPlayKept()) return;
  if (const std::optional<std::int64_t> frame = seek_points_->Landing(target)) throw ShowSeek{*frame};
}

void Viewer::StartRun(SkipTarget target, std::int64_t at_frame) {
  if (!music_) return;
  wraps_step_ = -1;
  if (at_frame >= 0) {
    // The song was put at the end of frame at_frame - 1 of the run: the
    // clock goes on from there, on the recording's grid.
    clock_.frames = at_frame;
    run_from_ = 0;
    music_->Follow(&clock_);
    following_ = true;
    target_ = target;
    return;
  }
  run_from_ = music_->PlayedFrames();
  // Where the song stands on a frame of the virtual clock from the start (a
  // run from the start, or from a paused start, and every run on from one
  // of those), the clock goes on from that frame: the run's frames are then
  // timed as a recording's from the start, not counted from here, which
  // rounding would put a sample off now and then.
  const std::int64_t on_grid =
      std::llround(static_cast<double>(run_from_) * clock_.fps / kAudioRate);
  clock_.frames = VirtualClock{clock_.fps, on_grid}.SampleAt(kAudioRate) == run_from_ ? on_grid : 0;
  run_from_ -= clock_.SampleAt(kAudioRate);
  music_->Follow(&clock_);
  following_ = true;
  target_ = target;
}

void Viewer::WhileUnseen(const State& s) {
  ViewerKey key;
  while (platform_.NextViewerKey(key)) {
    if (key == ViewerKey::Quit) throw ShowInterrupted{};
    waiting_.push_back(key);
  }
  if (giving_up_) return;  // back to where the show was: nothing more to give up
  if (platform_.EscapePressed()) GiveUp("seek given up");
  // The recorder's rule for a show that cannot end: the step under way
  // waits for an order position and the song has come round to position 0
  // twice since the step began.
  const int position = s.latest_info.position;
  if (s.step_began != wraps_step_) {
    wraps_step_ = s.step_began;
    wraps_ = 0;
  } else if (position == 0 && last_position_ > 0) {
    ++wraps_;
  }
  last_position_ = position;
  if (s.step.awaits_position >= 0 && wraps_ >= 2)
    GiveUp(std::string("not reached: the ") + s.step.name + " waits for order " +
           std::to_string(s.step.awaits_position) + ", which the song never plays");
}

void Viewer::GiveUp(std::string why) {
  EndFollowing();
  wraps_step_ = -1;
  giving_up_ = true;
  Feedback(std::move(why));
  const SkipTarget back = FrameTarget(seek_origin_);
  TrySeek(back);
  throw ShowRestart{seek_origin_ > 0 ? back.frame : 0};
}

void Viewer::EndFollowing() {
  music_->Follow(nullptr);
  following_ = stepping_ = false;
  target_ = {};
}

bool Viewer::BeforePresent(const State& s, ShowScene begins) {
  state_ = &s;
  if (replaying_) {
    if (replay_left_ > 0) {
      --replay_left_;
      return false;
    }
    replaying_ = false;
    landing_ = true;
    giving_up_ = false;
    // The song gets its point before the frame is seen, so that the panel
    // drawn with it asks the song, not the answers read back.
    if (const std::function<void()> landed = std::move(landed_)) landed();
    return true;
  }
  // This frame is the first one seen again when it begins the scene, or when
  // its present brings the song's clock to the time.
  const bool there =
      (target_.kind == SkipTarget::Kind::Scene && begins != ShowScene::None &&
       begins >= target_.scene) ||
      (target_.kind == SkipTarget::Kind::Frame &&
       run_from_ + VirtualClock{clock_.fps, clock_.frames + 1}.SampleAt(kAudioRate) >= target_.frame);
  if (there) {
    target_ = {};
    landing_ = true;
    giving_up_ = false;
  }
  return target_.kind == SkipTarget::Kind::None;
}

void Viewer::AfterPresent(State& s) {
  if (replaying_) return;  // on with the run, unseen
  if (landing_) {
    landing_ = false;
    if (const std::function<void()> landed = std::move(landed_)) landed();
  }
  if (following_) {
    ++clock_.frames;
    if (target_.kind != SkipTarget::Kind::None) {
      WhileUnseen(s);
      return;  // on with the run, unseen
    }
    EndFollowing();  // a step, or a run that has just shown its first frame seen
  }
  ViewerKey key;
  while (!following_) {
    if (paused_) {
      Hold(s);
    } else if (NextKey(key)) {
      Act(s, key);
    } else {
      break;
    }
  }
}

// The picture holds and the song with it; keys are taken until one resumes,
// steps or starts a run (which leave with the song following the clock).
void Viewer::Hold(State& s) {
  while (paused_ && !following_) {
    platform_.Idle(s.Screen, s.dac);
    if (platform_.QuitRequested()) throw ShowInterrupted{};
    ViewerKey key;
    while (paused_ && !following_ && NextKey(key)) Act(s, key);
  }
}

void Viewer::SetPaused(bool paused) {
  paused_ = paused;
  if (music_) music_->Pause(paused);
  platform_.ShowPaused(paused);
  Feedback(paused ? "paused" : "playing");
}

void Viewer::ApplySpeed(double speed) {
  speed_ = speed;
  if (music_) music_->SetTempo(speed);
  platform_.SetPaceFactor(speed);
}

void Viewer::DropSpeed(const std::string& why) {
  if (speed_ == 1) return;
  // Before a run: its song is told the speed as the run begins.
  speed_ = 1;
  platform_.SetPaceFactor(1);
  Feedback("speed 1\u00d7: " + why);
}

void Viewer::ChangeSpeed(const State& s, double to) {
  to = std::clamp(to, kMinSpeed, kMaxSpeed);
  if (to == speed_) {
    Feedback("speed " + SpeedText(speed_));
    return;
  }
  // The frames at any speed are the recording's, drawn from the index's run
  // of the whole show; without one the speed stays.
  if (!music_ || !seek_points_ || !music_->CanPlayKept() || !seek_points_->Complete() ||
      !music_->SetTempo(to)) {
    Feedback("speed " + SpeedText(speed_) + ": no index of the whole show");
    return;
  }
  const double before = speed_;
  ApplySpeed(to);
  Feedback("speed " + SpeedText(to));
  seek_origin_ = Shown(s);
  TrySeek(FrameTarget(paused_ ? Shown(s) : Shown(s) + 1));
  ApplySpeed(before);  // the index could not land it
  Feedback("speed " + SpeedText(before) + ": not here");
}

void Viewer::Act(State& s, ViewerKey key) {
  switch (key) {
    case ViewerKey::Pause:
      SetPaused(!paused_);
      break;
    case ViewerKey::Step:
      if (paused_ && music_) {
        // Where the index kept the song, it is put at the end of the frame
        // on screen first: the step is then the recording's next frame, and
        // so is every frame after it, whatever the device had heard.
        if (PutSongAt(Shown(s)))
          StartRun({}, Shown(s) + 1);
        else
          StartRun({});
        stepping_ = true;
        Feedback("frame " + std::to_string(s.presented + 1));
      }
      break;
    case ViewerKey::NextScene: {
      SkipTarget t;
      if (s.scene == ShowScene::Plasma) {
        t.kind = SkipTarget::Kind::End;
      } else {
        t.kind = SkipTarget::Kind::Scene;
        t.scene = static_cast<ShowScene>(static_cast<int>(s.scene) + 1);
      }
      // Said before the seek, which may land at once.
      if (music_) Feedback(t.kind == SkipTarget::Kind::End ? "end" : ShowSceneName(t.scene));
      seek_origin_ = Shown(s);
      TrySeek(t);
      StartRun(t);
      break;
    }
    case ViewerKey::Forward:
    case ViewerKey::Back:
    case ViewerKey::Restart:
      Move(s, key);
      break;
    case ViewerKey::StepBack:
      if (paused_ && music_ && Shown(s) > 0) {
        Feedback("frame " + std::to_string(Shown(s)));
        BackTo(s, Shown(s) - 1);
      }
      break;
    case ViewerKey::PreviousScene:
      if (music_) {
        const std::int64_t to = PreviousSceneFrame(s);
        if (to >= 0 && to != Shown(s)) {
          for (int k = static_cast<int>(ShowScene::Title); k <= static_cast<int>(ShowScene::Plasma); ++k)
            if (seek_points_->SceneFrame(static_cast<ShowScene>(k)) == to)
              Feedback(ShowSceneName(static_cast<ShowScene>(k)));
          BackTo(s, to);
        }
      }
      break;
    case ViewerKey::SeekTo:
      // Forward runs on from here; back (or to here) starts again, as the
      // arrows do.
      if (music_) {
        const std::int64_t to = platform_.SeekFrame();
        SkipTarget at;
        at.kind = SkipTarget::Kind::Frame;
        at.frame = std::max<std::int64_t>(0, to);
        seek_origin_ = Shown(s);
        TrySeek(at);
        if (to > music_->PlayedFrames()) {
          SkipTarget t;
          t.kind = SkipTarget::Kind::Frame;
          t.frame = to;
          StartRun(t);
        } else {
          throw ShowRestart{std::max<std::int64_t>(0, to)};
        }
      }
      break;
    case ViewerKey::Screenshot:
      Screenshot(s);
      break;
    case ViewerKey::VolumeUp:
      volume_ = std::min(100, volume_ + kVolumeStep);
      muted_ = false;
      ApplyVolume();
      Feedback("volume " + std::to_string(volume_) + " %");
      break;
    case ViewerKey::VolumeDown:
      volume_ = std::max(0, volume_ - kVolumeStep);
      muted_ = false;
      ApplyVolume();
      Feedback("volume " + std::to_string(volume_) + " %");
      break;
    case ViewerKey::Mute:
      muted_ = !muted_;
      ApplyVolume();
      Feedback(muted_ ? std::string("muted") : "volume " + std::to_string(volume_) + " %");
      break;
    case ViewerKey::Info:
      panel_ = panel_ == PanelSize::Closed ? PanelSize::Info
               : panel_ == PanelSize::Info ? PanelSize::Pattern
                                           : PanelSize::Closed;
      break;
    case ViewerKey::Quit:
      throw ShowInterrupted{};
    case ViewerKey::Look:
      if (const char* look = platform_.CycleLook()) Feedback(std::string("look ") + look);
      break;
    case ViewerKey::Slower:
      ChangeSpeed(s, speed_ / 2);
      break;
    case ViewerKey::Faster:
      ChangeSpeed(s, speed_ * 2);
      break;
    case ViewerKey::Help:
      // Shown or taken away, it says nothing more.
      help_ = !help_;
      if (help_image_.empty()) help_image_ = DrawKeyHelp(WindowKeys());
      break;
  }
}

bool Viewer::NextKey(ViewerKey& key) {
  if (!waiting_.empty()) {
    key = waiting_.front();
    waiting_.pop_front();
    return true;
  }
  return platform_.NextViewerKey(key);
}

// Right, Left and Home, with the moves already waiting after them: each one
// from where the one before led (Right 700 frames on, Left 700 back but not
// before frame 0, Home to frame 0), counted from the frame on screen, and the
// picture lands once, where they lead together, instead of making and
// showing every step on the way. A way with a step back in it goes through a
// fresh start, as one step back does; the first key that is no move waits
// for the landing.
void Viewer::Move(const State& s, ViewerKey first) {
  const auto is_move = [](ViewerKey k) {
    return k == ViewerKey::Forward || k == ViewerKey::Back || k == ViewerKey::Restart;
  };
  const std::int64_t now = Shown(s);
  std::int64_t to = now;
  bool back = false, home = false;
  for (ViewerKey key = first;;) {
    if (key == ViewerKey::Forward) {
      to += kSeekShowFrames;
    } else if (key == ViewerKey::Back) {
      to = std::max<std::int64_t>(0, to - kSeekShowFrames);
      back = true;
    } else {
      to = 0;
      back = home = true;
    }
    if (!NextKey(key)) break;
    if (!is_move(key)) {
      waiting_.push_front(key);
      break;
    }
  }
  if (!music_) {
    // A song that cannot be steered can only start again.
    if (home) throw ShowRestart{0};
    return;
  }
  const auto song_at = [](std::int64_t n) { return VirtualClock{kRecordFps, n}.SampleAt(kAudioRate); };
  Feedback(MoveText(song_at(now), song_at(to)));
  const SkipTarget t = FrameTarget(to);
  seek_origin_ = now;
  TrySeek(t);
  if (back) throw ShowRestart{to > 0 ? t.frame : 0};
  StartRun(t);
}

void Viewer::BackTo(const State& s, std::int64_t to) {
  seek_origin_ = Shown(s);
  const SkipTarget t = FrameTarget(to);
  TrySeek(t);
  throw ShowRestart{to > 0 ? t.frame : 0};
}

// The current scene's first frame; at it or within 1 s after it, the one
// before's; in the steps between scenes, the first frame of the scene they
// follow. At the title's first frame, and before it, nowhere to go.
std::int64_t Viewer::PreviousSceneFrame(const State& s) {
  if (!seek_points_ || s.scene == ShowScene::None) return -1;
  const std::int64_t shown = Shown(s);
  const std::int64_t current = seek_points_->SceneFrame(s.scene);
  if (current < 0) return -1;
  if (s.frame_scene == ShowScene::None || shown >= current + kRecordFps) return current;
  if (s.scene == ShowScene::Title) return current;
  return seek_points_->SceneFrame(static_cast<ShowScene>(static_cast<int>(s.scene) - 1));
}

void Viewer::ApplyVolume() {
  if (music_) music_->SetVolume(muted_ ? 0 : volume_);
}

void Viewer::Screenshot(const State& s) {
  if (!settings_.screenshots) return;
  std::string error;
  if (const std::optional<std::string> path = settings_.screenshots->Save(s.Screen, s.dac, error)) {
    out_ << *path << '\n' << std::flush;
    Feedback("saved " + std::filesystem::path(*path).filename().string());
  } else {
    err_ << "intro: cannot save the screenshot: " << error << '\n' << std::flush;
    Feedback("cannot save the screenshot");
  }
}

void Viewer::Feedback(std::string text) {
  overlay_.feedback_image = DrawFeedback(text);
  overlay_.feedback = std::move(text);
  ++overlay_.feedback_serial;
}

FrameInfo Viewer::Collect(const PresentStats& stats) {
  FrameInfo f;
  if (!state_) return f;
  const State& s = *state_;
  f.frame = s.presented;
  f.scene = s.frame_scene != ShowScene::None ? ShowSceneName(s.frame_scene) : s.step.name;
  f.awaits_position = s.step.awaits_position;
  if (s.step.frames > 0) {
    f.title_frames = s.step.frames;
    f.title_frame = static_cast<int>(std::min<std::int64_t>(s.presented - s.step_began, s.step.frames));
  }
  if (s.music) {
    // As the timeline asks, once the frame is presented. A song following
    // the viewer's clock gets there with this frame's tick, which is counted
    // only after the present: asking at the next tick's time is asking at
    // the time of the scene's own next question, so nothing it renders
    // early differs.
    if (following_) ++clock_.frames;
    // Played from the index's answers (a speed other than 1), which are not
    // to be read on here: the kept song tells the order and row at the
    // frame's end (to the 64 frames it marks), the song heard the rest.
    const bool replayed = dynamic_cast<const ReplayedMusic*>(s.music) && music_;
    Music* const song = replayed ? music_ : s.music;
    const std::int64_t end = VirtualClock{kRecordFps, Shown(s) + 1}.SampleAt(kAudioRate);
    const KeptSong* kept = replayed && seek_points_ ? seek_points_->Kept(end) : nullptr;
    f.music = kept ? kept->InfoAt(end) : song->GetInfo();
    if (panel_ != PanelSize::Closed) {
      // The pattern's cells change only with the order and row (every few
      // frames): those of the frame before serve again until then.
      const bool pattern = panel_ == PanelSize::Pattern;
      const bool same_rows = pattern && info_.has_details && info_.music.position == f.music.position &&
                             info_.music.row == f.music.row && !info_.details.cells.empty();
      f.has_details = song->Describe(f.music, pattern && !same_rows ? kPatternRows : 0, f.details);
      if (f.has_details && same_rows) {
        f.details.cells = std::move(info_.details.cells);
        f.details.first_row = info_.details.first_row;
      }
    }
    if (following_) --clock_.frames;
  }
  f.checksum = FrameChecksum(s.Screen, ExpandDacPalette(s.dac));
  f.stats = stats;
  f.stats.late -= late_landed_;
  f.seed = seed_;
  f.playback = speed_;
  // Asked as the frame is presented: the song heard then against it (at
  // another speed the song's frames are not the show's: none).
  if (music_ && music_->Audible() && speed_ == 1) f.sync = HeardShowFrame(music_->PlayedFrames()) - s.presented;
  f.volume = volume_;
  f.muted = muted_;
  f.paused = paused_;
  f.look = platform_.LookText();
  f.module = settings_.module;
  return f;
}

const Overlay& Viewer::OverlayFor(const OverlayRequest& request) {
  // The first frame seen after a run unseen comes long after the one before
  // it: not a late frame of the show's, so not counted.
  if (request.new_frame) {
    if (landing_) late_landed_ += request.stats.late - late_before_;
    late_before_ = request.stats.late;
  }
  const bool open = panel_ != PanelSize::Closed;
  overlay_.panel_open = open;
  overlay_.help = help_;
  overlay_.sync.reset();
  if (state_ && music_ && music_->Audible() && speed_ == 1)
    overlay_.sync = HeardShowFrame(music_->PlayedFrames()) - state_->presented;
  if (!open && !request.lines_always) {
    overlay_.lines.clear();
    overlay_.pattern.clear();
    overlay_.pattern_text.clear();
    overlay_.levels.clear();
    overlay_.panel = help_ && request.images ? help_image_ : OverlayImage{};
    return overlay_;
  }
  const std::int64_t frame = state_ ? state_->presented : -1;
  if (request.new_frame || frame != info_frame_ || panel_ != info_panel_) {
    info_ = Collect(request.stats);
    info_frame_ = frame;
    info_panel_ = panel_;
  } else {
    // The held frame: only what the keys change.
    info_.stats = request.stats;
    info_.stats.late -= late_landed_;
    info_.volume = volume_;
    info_.muted = muted_;
    info_.paused = paused_;
    info_.look = platform_.LookText();
  }
  overlay_.lines = InfoLines(info_);
  overlay_.pattern.clear();
  overlay_.levels.clear();
  overlay_.pattern_text.clear();
  overlay_.marked_row = -1;
  if (panel_ == PanelSize::Pattern && info_.has_details) {
    overlay_.pattern = PatternLines(info_.details, info_.music.row, overlay_.marked_row);
    overlay_.levels = info_.details.levels;
    if (!request.images) overlay_.pattern_text = PatternText(overlay_.pattern, overlay_.marked_row, overlay_.levels);
  }
  if (help_ && request.images)
    overlay_.panel = help_image_;
  else
    overlay_.panel = open && request.images
                         ? DrawPanel(overlay_.lines, overlay_.pattern, overlay_.marked_row, overlay_.levels)
                         : OverlayImage{};
  return overlay_;
}

}  // namespace intro
