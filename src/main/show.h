// show.h -- the program entry: start-up, the fixed scene sequence, shutdown.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "gfx/page.h"
#include "main/display.h"
#include "music/start.h"
#include "platform/platform.h"

namespace intro {

struct ShowSetup {
  Platform* platform = nullptr;
  // Starts the song at order 0; called once, first.
  std::function<MusicStart()> start_music;
  // Replaces the time of day that seeds NextRandom (--seed).
  std::optional<TimeOfDay> seed;
  // A second line after "MIDAS Error: ..." (which file, how to choose another).
  std::string music_error_hint;
  PageAllocator allocate = DefaultPageAllocator;
  // Sees every presented frame; false stops the show at that frame.
  std::function<bool(const PresentedFrame&)> after_present;
  std::ostream* out = nullptr;  // console lines; std::cout when null
  std::ostream* err = nullptr;  // error lines; std::cerr when null
};

// Exit codes of the show itself.
constexpr int kExitOk = 0;
constexpr int kExitMusicError = 1;
constexpr int kExitNoMemory = 203;

// Runs the whole show and returns its exit code. A window closed or a signal
// (ShowInterrupted) skips what is left of the sequence; the shutdown still runs.
int RunShow(const ShowSetup& setup);

}  // namespace intro
