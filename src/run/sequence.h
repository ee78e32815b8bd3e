// sequence.h -- the show from start to end: start-up, the fixed scene sequence, shutdown.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/exit_code.h"
#include "base/timing.h"
#include "base/virtual_clock.h"
#include "gfx/page.h"
#include "music/music.h"
#include "platform/platform.h"
#include "show/seek.h"
#include "show/present.h"
#include "show/viewer.h"

namespace intro {

struct ShowSetup {
  Platform* platform = nullptr;
  // Starts the song at order 0; called first, and again for every run of the
  // show after the first (a viewer's restart, a loop). held: the song is not
  // to play until it is let go (SteerableMusic), because the run begins
  // unseen; only a viewer's runs ask for it.
  std::function<MusicStart(bool held)> start_music;
  // Replaces the time of day that seeds NextRandom (--seed).
  std::optional<TimeOfDay> seed;
  // A second line after "MIDAS Error: ..." (which file, how to choose another).
  std::string music_error_hint;
  PageAllocator allocate = DefaultPageAllocator;
  // Sees every presented frame; false stops the show at that frame.
  std::function<bool(const PresentedFrame&)> after_present;
  // Told as each step of the sequence begins (title, ring, landscape,
  // textures, tunnel).
  std::function<void(const SceneStart&)> scene_started;
  std::ostream* out = nullptr;  // console lines; std::cout when null
  std::ostream* err = nullptr;  // error lines; std::cerr when null
  // Live play: the viewer's keys and options. Null: none (a recording).
  const ViewerSettings* viewer = nullptr;
  // How the error line names the viewer's start_at when the show ends before it.
  std::string start_at_option = "--start-at";
  // Live play: the song rendered along a virtual clock as a recording
  // renders it, keeping what it renders in keep. When set (with a viewer and
  // a song that can be heard from a kept copy), each seed's run is also made
  // once on a thread of its own, unseen, for a SeekIndex, and seeks land at
  // once from there. Null: seeks run the show on (as without an index).
  std::function<MusicStart(const VirtualClock& clock, KeptSong& keep)> start_kept_music;
  // Counts of the seeks made and of those that fell back to a run of the
  // show; may be null.
  struct SeekCounts {
    int seeks = 0;
    int fallbacks = 0;
  };
  SeekCounts* seek_counts = nullptr;
  // An index made before (MakeSeekIndex), used for the runs of its seed in
  // place of one made beside the show (with no start_kept_music, the runs
  // of other seeds have none).
  std::shared_ptr<const SeekIndex> seek_index;
  // Or an index still being made beside the show (a page makes it in
  // slices between frames) for the runs of seed pending_index_seed:
  // finish_seek_index, asked for once at the first seek, makes the rest of
  // it and returns it (null when it could not be made).
  std::function<std::shared_ptr<const SeekIndex>()> finish_seek_index;
  TimeOfDay pending_index_seed{};
};

// The budget of the index: its copies of the State at most every this many
// frames, its song at most this many frames (the rest of the show is then
// sought by runs of the show).
constexpr std::int64_t kSnapshotEvery = 140;
constexpr std::int64_t kKeptSongFrames = 90 * std::int64_t{kAudioRate};

// Runs the show once, unseen, on a virtual clock at kRecordFps with the song
// start_kept_music gives, and fills index. stop, when it turns true, cuts the
// run short (index.complete stays false). False when the song does not start
// or the pages cannot be had. after_frame, when set, is called after every
// frame (a page gives the browser its turn there).
bool MakeSeekIndex(const std::function<MusicStart(const VirtualClock&, KeptSong&)>& start_kept_music,
                   TimeOfDay seed, const PageAllocator& allocate, const std::atomic<bool>* stop,
                   SeekIndex& index, const std::function<void()>& after_frame = nullptr);

// Exit codes of the show itself.

// "MIDAS Error: " and the player's message, then the hint when there is one.
void ReportMusicError(std::ostream& err, const std::string& error, const std::string& hint);

// Runs the whole show and returns its exit code. A window closed or a signal
// (ShowInterrupted) skips what is left of the sequence; the shutdown still runs.
// With a viewer the show may run more than once (restarts, --loop), each run
// on a fresh state and song, in the same window; "blah" is written once at
// the start and the closing lines once at the very end. A first run that ends
// before the viewer's start_at came (a time past the end, a scene that never
// began) ends the show, looping or not, with one line that says so.
int RunShow(const ShowSetup& setup);

}  // namespace intro
