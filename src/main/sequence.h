// sequence.h -- the show from start to end: start-up, the fixed scene sequence, shutdown.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "gfx/page.h"
#include "music/music.h"
#include "platform/platform.h"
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
};

// Exit codes of the show itself.
constexpr int kExitOk = 0;
constexpr int kExitMusicError = 1;
constexpr int kExitNoMemory = 203;
constexpr int kExitStartPastTheEnd = 1;  // the viewer's start_at never came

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
