// start.h -- starting the module player. Live play opens the song with
// OpenLiveSong (live_song.h) and connects it to an audio output; a recording
// renders it along a virtual clock into a sink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "music/music.h"

namespace intro {

// How many times a song has wrapped round to order position 0 (at an entry
// 255 or the end of its order list) since it started; a recording watches it
// to tell a scene that waits for a position the song never reaches.
class SongWraps {
 public:
  virtual ~SongWraps() = default;
  virtual std::int64_t Wraps() const = 0;
};

// music is null exactly when error holds the player's message (the text that
// follows "MIDAS Error: "). wraps, when not null, counts music's wraps and
// lives as long as music.
struct MusicStart {
  std::unique_ptr<Music> music;
  std::string error;
  const SongWraps* wraps = nullptr;
};

struct KeptSong;

// The song along a virtual clock: before answering a query or a jump, renders
// into the sink everything up to clock.SampleAt(kAudioRate); Stop renders the
// rest up to the clock's final time. Counts the song's wraps (start.wraps).
// keep, when set, also receives the samples (within its budget), the
// positions as the player reports them, and the jumps, as they come.
MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink, KeptSong* keep = nullptr);

}  // namespace intro
