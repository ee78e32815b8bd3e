#include "show/viewer.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "base/timing.h"
#include "show/present.h"
#include "show/state.h"

namespace intro {

SkipTarget TargetOf(const ShowPoint& point) {
  SkipTarget t;
  if (point.scene != ShowScene::None) {
    t.kind = SkipTarget::Kind::Scene;
    t.scene = point.scene;
  } else {
    const std::int64_t frame = std::llround(point.seconds() * kAudioRate);
    if (frame > 0) {
      t.kind = SkipTarget::Kind::Frame;
      t.frame = frame;
    }
  }
  return t;
}

Viewer::Viewer(Platform& platform, std::ostream& out, std::ostream& err, ViewerSettings settings)
    : platform_(platform), out_(out), err_(err), settings_(std::move(settings)),
      volume_(std::clamp(settings_.volume, 0, 100)) {
  clock_.fps = kRecordFps;
}

void Viewer::BeginRun(Music* music, SkipTarget target) {
  music_ = dynamic_cast<SteerableMusic*>(music);
  following_ = stepping_ = false;
  target_ = {};
  if (!music_) return;
  ApplyVolume();
  if (paused_) music_->Pause(true);
  if (target.kind != SkipTarget::Kind::None) StartRun(target);
}

void Viewer::BeginReplay(Music* music, std::int64_t unseen, std::function<void()> landed) {
  music_ = dynamic_cast<SteerableMusic*>(music);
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

void Viewer::StartRun(SkipTarget target) {
  if (!music_) return;
  clock_.frames = 0;
  run_from_ = music_->PlayedFrames();
  music_->Follow(&clock_);
  following_ = true;
  target_ = target;
}

void Viewer::EndFollowing() {
  music_->Follow(nullptr);
  following_ = stepping_ = false;
  target_ = {};
}

bool Viewer::BeforePresent(ShowScene begins) {
  if (replaying_) {
    if (replay_left_ > 0) {
      --replay_left_;
      return false;
    }
    replaying_ = false;
    landing_ = true;
    return true;
  }
  // This frame is the first one seen again when it begins the scene, or when
  // its present brings the song's clock to the time.
  const bool there =
      (target_.kind == SkipTarget::Kind::Scene && begins != ShowScene::None &&
       begins >= target_.scene) ||
      (target_.kind == SkipTarget::Kind::Frame &&
       run_from_ + VirtualClock{clock_.fps, clock_.frames + 1}.SampleAt(kAudioRate) >= target_.frame);
  if (there) target_ = {};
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
    if (target_.kind != SkipTarget::Kind::None) return;  // on with the run, unseen
    EndFollowing();  // a step, or a run that has just shown its first frame seen
  }
  ViewerKey key;
  while (!following_) {
    if (paused_) {
      Hold(s);
    } else if (platform_.NextViewerKey(key)) {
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
    platform_.Idle(s.Screen);
    if (platform_.QuitRequested()) throw ShowInterrupted{};
    ViewerKey key;
    while (paused_ && !following_ && platform_.NextViewerKey(key)) Act(s, key);
  }
}

void Viewer::SetPaused(bool paused) {
  paused_ = paused;
  if (music_) music_->Pause(paused);
  platform_.ShowPaused(paused);
}

void Viewer::Act(State& s, ViewerKey key) {
  switch (key) {
    case ViewerKey::Pause:
      SetPaused(!paused_);
      break;
    case ViewerKey::Step:
      if (paused_ && music_) {
        StartRun({});
        stepping_ = true;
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
      TrySeek(t);
      StartRun(t);
      break;
    }
    case ViewerKey::Forward:
      if (music_) {
        SkipTarget t;
        t.kind = SkipTarget::Kind::Frame;
        t.frame = music_->PlayedFrames() + kSeekFrames;
        TrySeek(t);
        StartRun(t);
      }
      break;
    case ViewerKey::Back:
      if (music_) {
        SkipTarget t;
        t.kind = SkipTarget::Kind::Frame;
        t.frame = std::max<std::int64_t>(0, music_->PlayedFrames() - kSeekFrames);
        TrySeek(t);
        throw ShowRestart{t.frame};
      }
      break;
    case ViewerKey::Restart: {
      SkipTarget t;
      t.kind = SkipTarget::Kind::Frame;
      TrySeek(t);
      throw ShowRestart{0};
    }
    case ViewerKey::Screenshot:
      Screenshot(s);
      break;
    case ViewerKey::VolumeUp:
      volume_ = std::min(100, volume_ + kVolumeStep);
      muted_ = false;
      ApplyVolume();
      break;
    case ViewerKey::VolumeDown:
      volume_ = std::max(0, volume_ - kVolumeStep);
      muted_ = false;
      ApplyVolume();
      break;
    case ViewerKey::Mute:
      muted_ = !muted_;
      ApplyVolume();
      break;
  }
}

void Viewer::ApplyVolume() {
  if (music_) music_->SetVolume(muted_ ? 0 : volume_);
}

void Viewer::Screenshot(const State& s) {
  if (!settings_.screenshots) return;
  std::string error;
  if (const std::optional<std::string> path = settings_.screenshots->Save(s.Screen, s.dac, error))
    out_ << *path << '\n' << std::flush;
  else
    err_ << "intro: cannot save the screenshot: " << error << '\n' << std::flush;
}

}  // namespace intro
