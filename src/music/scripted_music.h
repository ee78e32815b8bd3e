// scripted_music.h -- a song model on the virtual clock, for tests: rows of a
// fixed number of frames, 64 rows per order entry, wrapping at the end.
#pragma once

#include <cstdint>
#include <memory>

#include "music/music.h"
#include "base/virtual_clock.h"

namespace intro {

struct ScriptedSong {
  int orders = 17;         // order entries 0 .. orders-1
  int frames_per_row = 8;  // virtual-clock frames per row
};

std::unique_ptr<Music> MakeScriptedMusic(const VirtualClock& clock, ScriptedSong song = {});

}  // namespace intro
