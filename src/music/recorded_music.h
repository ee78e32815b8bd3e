// recorded_music.h -- the song of an off-line run (a recording, the page's
// ?record, a test): rendered along a virtual clock into a sink, with no
// device and no thread (recorded_music.cpp).
#pragma once

#include <string>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "music/music.h"

namespace intro {

// The song along a virtual clock: before answering a query or a jump, renders
// into the sink everything up to clock.SampleAt(kAudioRate); Stop renders the
// rest up to the clock's final time. Counts the song's wraps (start.wraps).
MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink);

}  // namespace intro
