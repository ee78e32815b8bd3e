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
      paused_(settings_.paused), volume_(std::clamp(settings_.volume, 0, 100)) {
  clock_.fps = kRecordFps;
  if (paused_) platform_.ShowPaused(true);
}

void Viewer::BeginRun(Music* music, SkipTarget target) {
  music_ = dynamic_cast<SteerableMusic*>(music);
  following_ = stepping_ = false;
  target_ = {};
  if (!music_) return;
  ApplyVolume();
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

void Viewer::StartRun(SkipTarget target) {
  if (!music_) return;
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

void Viewer::EndFollowing() {
  music_->Follow(nullptr);
  following_ = stepping_ = false;
  target_ = {};
}

bool Viewer::BeforePresent(ShowScene begins) {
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
    platform_.Idle(s.Screen, s.dac);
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
      StartRun(t);
      break;
    }
    case ViewerKey::Forward:
      if (music_) {
        SkipTarget t;
        t.kind = SkipTarget::Kind::Frame;
        t.frame = music_->PlayedFrames() + kSeekFrames;
        StartRun(t);
      }
      break;
    case ViewerKey::SeekTo:
      // Forward runs on from here; back (or to here) starts again, as the
      // arrows do.
      if (music_) {
        const std::int64_t to = platform_.SeekFrame();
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
    case ViewerKey::Back:
      if (music_) throw ShowRestart{std::max<std::int64_t>(0, music_->PlayedFrames() - kSeekFrames)};
      break;
    case ViewerKey::Restart:
      throw ShowRestart{0};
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
