// recorded_music.h -- the song of an off-line run (a recording, the page's
// ?record, a test): rendered along a virtual clock into a sink, with no
// device and no thread (recorded_music.cpp).
#pragma once

#include <memory>
#include <string>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "music/music.h"

namespace intro {

struct KeptSong;
class ModulePlayer;

// The song along a virtual clock: before answering a query or a jump, renders
// into the sink everything up to clock.SampleAt(kAudioRate); Stop renders the
// rest up to the clock's final time. Counts the song's wraps (start.wraps).
// keep, when set, also receives the samples (within its budget), the
// positions as the player reports them, and the jumps, as they come.
MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink, KeptSong* keep = nullptr);
// The same with a module already opened (and not yet played): the caller that
// checked the file first does not load it a second time.
MusicStart StartRecordedMusic(std::unique_ptr<ModulePlayer> player, const VirtualClock& clock,
                              AudioSink& sink, KeptSong* keep = nullptr);

}  // namespace intro
