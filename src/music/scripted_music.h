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

// wraps, when given, receives the song's wrap counter (it lives as long as
// the music): one wrap each time the rows pass the last order entry.
std::unique_ptr<Music> MakeScriptedMusic(const VirtualClock& clock, ScriptedSong song = {},
                                         const SongWraps** wraps = nullptr);

}  // namespace intro
