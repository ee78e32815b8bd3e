// live_music.h -- the song for live play, connected to where it is heard.
#pragma once

#include <iosfwd>
#include <string>

#include "music/music.h"

namespace intro {

// Loads the module and starts it at order 0 on the default sound device, or
// on the silent clock when sound is false or no device opens. A device that
// was wanted and did not open is said in one line on err; the show then
// plays silently and keeps its timing. The music is a SteerableMusic.
// held: the song is loaded but not played until the viewer lets it (a run
// of the show that begins unseen, following a virtual clock from frame 0).
MusicStart StartLiveMusic(const std::string& path, bool sound, std::ostream& err,
                          bool held = false);

}  // namespace intro
