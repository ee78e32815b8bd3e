// viewer.h -- live play's keys and the runs they make: pause and step, skips
// forward (unseen, on a virtual clock), restarts, screenshots, volume.
//
// The show's state depends on every frame before, so a skip runs the show
// on: the presents go unseen (not to the platform, no retrace waits, ESC not
// read), the song follows a virtual clock of kRecordFps frames a second,
// rendered silently, until the target; the frames from there are those a
// recording with the same seed has at that point of song time. Going back
// starts the show again (a fresh State and song, the same seed) and runs it
// on to the target the same way.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "base/screen.h"
#include "base/virtual_clock.h"
#include "show/frame_info.h"
#include "show/show_time.h"
#include "music/music.h"
#include "platform/platform.h"

namespace intro {

struct State;

// Where F12's pictures go (screenshot.h writes them as PNG files).
class Screenshots {
 public:
  virtual ~Screenshots() = default;
  // Keeps the frame; returns where (a path to print), or nullopt with the
  // reason in error.
  virtual std::optional<std::string> Save(std::span<const std::uint8_t, kScreenBytes> screen,
                                          const DacPalette& palette, std::string& error) = 0;
};

struct ViewerSettings {
  std::optional<ShowPoint> start_at;  // the first run begins to be seen there
  bool loop = false;                  // play the show again when it ends
  int volume = 100;                   // 0 to 100
  Screenshots* screenshots = nullptr;  // null: F12 does nothing
  bool info = false;    // the information panel open from the start
  bool paused = false;  // paused from the start point's first frame seen
};

// What 'I' shows, in the order it cycles through.
enum class PanelSize : std::uint8_t { Closed, Info, Pattern };
// The pattern rows the larger panel shows, centred on the current one.
constexpr int kPatternRows = 9;

// Where a forward run ends and the show is seen again.
struct SkipTarget {
  enum class Kind { None, Frame, Scene, End };
  Kind kind = Kind::None;
  // Frame: the first frame whose present brings the song to this many
  // frames played (kAudioRate). From the start of the show that is the
  // recording's frame n for the smallest n with SampleAt(n) >= frame: the
  // first one whose time (n / kRecordFps, as the timeline gives it) is at or
  // after the time this frame count stands for.
  std::int64_t frame = 0;
  // Scene: the first frame that begins this scene or a later one.
  ShowScene scene = ShowScene::None;
  // End: the show runs unseen to its end.
};

// None for a time of 0 or before.
SkipTarget TargetOf(const ShowPoint& point);

// The 10 s that Right and Left move, in song frames.
constexpr std::int64_t kSeekFrames = 10 * 48000;
// One step of + and -, in percent.
constexpr int kVolumeStep = 10;

// Thrown by a present when the viewer goes back (Left, Home): the show
// starts again from the beginning with the same seed, seen from this song
// frame on (0: from its first frame).
struct ShowRestart {
  std::int64_t frame = 0;
};

// Also what the platform draws over the picture: the information panel and
// each key's feedback line (overlay.h), never in the frame itself.
class Viewer final : public OverlaySource {
 public:
  // out: the screenshots' paths; err: why one could not be saved.
  Viewer(Platform& platform, std::ostream& out, std::ostream& err, ViewerSettings settings);
  ~Viewer() override;
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  const ViewerSettings& settings() const { return settings_; }
  bool paused() const { return paused_; }
  PanelSize panel() const { return panel_; }

  // A run of the show begins, on its own State and song (null, or not
  // steerable: no pause, no skips), unseen up to target. Called before the
  // run's first query of the song.
  void BeginRun(Music* music, SkipTarget target);

  // True while the show runs unseen: no present reaches the platform, no
  // retrace is waited for, ESC reads as not held.
  bool unseen() const { return target_.kind != SkipTarget::Kind::None; }

  // Before a frame of s is presented; `begins`: the scene this frame is the
  // first of (None if it begins none). True when the frame is to be seen.
  bool BeforePresent(const State& s, ShowScene begins);
  // After it (seen or not): moves the virtual clock on, ends a run that has
  // reached its target, and, where the show is seen, takes the viewer's keys
  // (pausing here while paused). Throws ShowRestart to go back, and
  // ShowInterrupted when the window closes during a pause.
  void AfterPresent(State& s);

  // The panel's values for the frame on screen (the latest presented),
  // the song asked now.
  FrameInfo Collect(const PresentStats& stats);
  const Overlay& OverlayFor(const OverlayRequest& request) override;

 private:
  void Act(State& s, ViewerKey key);
  void Hold(State& s);
  void StartRun(SkipTarget target);
  void EndFollowing();
  void SetPaused(bool paused);
  void ApplyVolume();
  void Screenshot(const State& s);
  void Feedback(std::string text);

  Platform& platform_;
  std::ostream& out_;
  std::ostream& err_;
  ViewerSettings settings_;
  SteerableMusic* music_ = nullptr;
  VirtualClock clock_;          // the song's clock while it follows one
  bool following_ = false;      // the song follows clock_
  bool stepping_ = false;       // one seen frame on clock_, then paused again
  std::int64_t run_from_ = 0;   // the song's played frames as the run began
  SkipTarget target_;           // the run under way
  bool paused_ = false;
  int volume_ = 100;
  bool muted_ = false;
  // The overlay: the frame whose present is under way or latest, what
  // was collected of it, and what is drawn.
  PanelSize panel_ = PanelSize::Closed;
  const State* state_ = nullptr;
  FrameInfo info_;
  std::int64_t info_frame_ = -1;  // the present info_ was collected at
  PanelSize info_panel_ = PanelSize::Closed;
  Overlay overlay_;
  // The platform's late presents when the latest frame was drawn, and those
  // of frames that ended a run unseen (landing_: the next frame drawn does).
  std::int64_t late_before_ = 0;
  std::int64_t late_landed_ = 0;
  bool landing_ = false;
};

}  // namespace intro
