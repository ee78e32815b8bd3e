// viewer.h -- live play's keys and the runs they make: pause and step,
// seeks (from an index of the run, or by running the show on unseen on a
// virtual clock), restarts, screenshots, volume.
//
// The show's state depends on every frame before. Where the program keeps
// an index of the run (SeekPoints, show/seek.h), a seek throws ShowSeek and
// the run goes on from a kept copy of the State, unseen up to the frame.
// Else a skip runs the show on: the presents go unseen (not to the
// platform, no retrace waits, ESC not read), the song follows a virtual
// clock of kRecordFps frames a second, rendered silently, until the target;
// the frames from there are those a recording with the same seed has at
// that point of song time. Going back then starts the show again (a fresh
// State and song, the same seed) and runs it on to the target the same way.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "base/screen.h"
#include "base/timing.h"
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
  std::string module;   // the song's file name, for the panel; empty: not said
  // The show's speed (kMinSpeed to kMaxSpeed): the recording's frames, each
  // 1/speed as long, and the song at speed times its tempo.
  double speed = 1;
};

// The speeds the viewer plays at; [ and ] halve and double within them.
constexpr double kMinSpeed = 0.125;
constexpr double kMaxSpeed = 4;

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

// The 10 s that Right and Left move, in frames of the show (at kRecordFps)
// and in song frames.
constexpr std::int64_t kSeekShowFrames = std::int64_t{10} * kRecordFps;
constexpr std::int64_t kSeekFrames = std::int64_t{10} * kAudioRate;

// The target that lands on frame n of a run from its start (counted from
// its first present, as a recording's timeline counts from 0): the first
// frame whose present brings the song to the end of frame n.
SkipTarget FrameTarget(std::int64_t n);
// One step of + and -, in percent.
constexpr int kVolumeStep = 10;

// Thrown by a present when the viewer goes back (Left, Home): the show
// starts again from the beginning with the same seed, seen from this song
// frame on (0: from its first frame).
struct ShowRestart {
  std::int64_t frame = 0;
};

// Thrown by a present when the viewer seeks and the seek can land at once:
// the run goes on from a kept copy of the State before `frame` (counted from
// the run's first present, as a recording counts its frames), unseen up to
// it. A frame past the run's last one ends the run.
struct ShowSeek {
  std::int64_t frame = 0;
};

// Where seeks land at once (the program keeps an index of the run: see
// show/seek.h). A seek it cannot serve falls back to a run of the show.
class SeekPoints {
 public:
  virtual ~SeekPoints() = default;
  // The frame a seek to target lands on, or nullopt when it cannot be
  // served exactly (counted as a fallback). May wait for the index to be
  // ready.
  virtual std::optional<std::int64_t> Landing(const SkipTarget& target) = 0;
  // The song as the index's run kept it, when it holds song frame
  // `song_frame`; else null. May wait for the index to be ready.
  virtual const KeptSong* Kept(std::int64_t song_frame) = 0;
  // The frame the scene begins at in the index's run, or -1 when it did not
  // begin there (or there is no index). May wait for the index.
  virtual std::int64_t SceneFrame(ShowScene scene) = 0;
  // Whether the index holds the run to the show's end (what a speed other
  // than 1 plays from). May wait for the index to be ready.
  virtual bool Complete() { return false; }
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
  // The speed the show plays at: other than 1, its frames come from the
  // index's run (the song's answers it kept), one a present, and the
  // platform presents at the speed times its rate.
  double speed() const { return speed_; }
  // Back to speed 1, saying why in the feedback line (a run the index does
  // not hold to its end).
  void DropSpeed(const std::string& why);
  PanelSize panel() const { return panel_; }

  // A run of the show begins, on its own State and song (null, or not
  // steerable: no pause, no skips), unseen up to target. Called before the
  // run's first query of the song.
  void BeginRun(Music* music, SkipTarget target);

  // The seed of the run about to begin, for the panel.
  void set_seed(TimeOfDay seed) { seed_ = seed; }
  // Seeks are served by points from now on (null: runs of the show only).
  void set_seek_points(SeekPoints* points) { seek_points_ = points; }
  // The run goes on from a copy of the State (a seek), on music (the run's
  // own song, not yet told), unseen for `unseen` presents; once the next one
  // has been presented, `landed` is called (it gives the song its point)
  // before anything else happens.
  void BeginReplay(Music* music, std::int64_t unseen, std::function<void()> landed);

  // True while the show runs unseen: no present reaches the platform, no
  // retrace is waited for, ESC reads as not held.
  bool unseen() const { return target_.kind != SkipTarget::Kind::None || replaying_; }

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
  // Throws ShowSeek when the seek can land at once; else returns.
  void TrySeek(const SkipTarget& target);
  void Move(const State& s, ViewerKey first);
  // ',' and PageUp: back to frame `to` of the run, from the index where it
  // can, else by a fresh start run on to it.
  void BackTo(const State& s, std::int64_t to);
  // Where PageUp goes from the frame on screen; -1: nowhere.
  std::int64_t PreviousSceneFrame(const State& s);
  bool NextKey(ViewerKey& key);
  void Hold(State& s);
  // at_frame >= 0: the song stands at the end of frame at_frame - 1 of the
  // run (PutSongAt), and the clock goes on from there.
  void StartRun(SkipTarget target, std::int64_t at_frame = -1);
  // The song put exactly at the end of frame n (the frame on screen, n of
  // the run), from the kept song; false when there is none for it.
  bool PutSongAt(std::int64_t n);
  // The run's frame on screen (counted from 0).
  static std::int64_t Shown(const State& s);
  void EndFollowing();
  // While a run goes on unseen towards a seek's point: Q quits, ESC gives
  // the seek up, other keys wait; a scene that the song cannot end gives
  // the seek up by itself.
  void WhileUnseen(const State& s);
  // Back to the frame on screen when the seek began (seek_origin_), saying
  // why in the feedback line.
  [[noreturn]] void GiveUp(std::string why);
  void SetPaused(bool paused);
  // [ and ]: to speed `to` (clamped), landing from the index on the frame
  // after the one on screen (the same one while paused).
  void ChangeSpeed(const State& s, double to);
  void ApplySpeed(double speed);
  void ApplyVolume();
  void Screenshot(const State& s);
  void Feedback(std::string text);

  Platform& platform_;
  std::ostream& out_;
  std::ostream& err_;
  ViewerSettings settings_;
  SteerableMusic* music_ = nullptr;
  std::optional<TimeOfDay> seed_;  // the run's, once told
  VirtualClock clock_;          // the song's clock while it follows one
  bool following_ = false;      // the song follows clock_
  bool stepping_ = false;       // one seen frame on clock_, then paused again
  std::int64_t run_from_ = 0;   // the song is at run_from_ + clock_.SampleAt(kAudioRate)
  SkipTarget target_;           // the run under way
  SeekPoints* seek_points_ = nullptr;
  bool replaying_ = false;         // a seek's run on, unseen
  std::int64_t replay_left_ = 0;   // its unseen presents still to come
  bool landing_ = false;           // its frame has just been seen
  std::function<void()> landed_;
  std::deque<ViewerKey> waiting_;  // taken but not yet acted on, first one first
  std::int64_t seek_origin_ = 0;   // the frame on screen when the latest seek began
  bool giving_up_ = false;         // the run under way goes back to seek_origin_
  // The unseen run's song: the step it counts wraps in, the wraps (back to
  // order position 0) since, and the latest order position.
  std::int64_t wraps_step_ = -1;
  int wraps_ = 0;
  int last_position_ = 0;
  bool paused_ = false;
  double speed_ = 1;
  int volume_ = 100;
  bool muted_ = false;
  // The overlay: the frame whose present is under way or latest, what
  // was collected of it, and what is drawn.
  PanelSize panel_ = PanelSize::Closed;
  bool help_ = false;        // the keys' help shows in the panel's place
  OverlayImage help_image_;  // drawn once
  const State* state_ = nullptr;
  FrameInfo info_;
  std::int64_t info_frame_ = -1;  // the present info_ was collected at
  PanelSize info_panel_ = PanelSize::Closed;
  Overlay overlay_;
  // The platform's late presents when the latest frame was drawn, and those
  // of frames that ended a run unseen (landing_).
  std::int64_t late_before_ = 0;
  std::int64_t late_landed_ = 0;
};

}  // namespace intro
