// start.h -- starting the module player. Live play opens the song with
// OpenLiveSong (live_song.h) and connects it to an audio output; a recording
// renders it along a virtual clock into a sink.
#pragma once

#include <memory>
#include <string>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "music/music.h"

namespace intro {

// music is null exactly when error holds the player's message (the text that
// follows "MIDAS Error: ").
struct MusicStart {
  std::unique_ptr<Music> music;
  std::string error;
};

// The song along a virtual clock: before answering a query or a jump, renders
// into the sink everything up to clock.SampleAt(kAudioRate); Stop renders the
// rest up to the clock's final time.
MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink);

}  // namespace intro
