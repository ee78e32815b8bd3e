// stems_main.h -- `--record DIR --stems`: after the recording, DIR/stems/
// gets one WAV per channel that sounds, NN-NAME.wav (the channel's number
// from 01 and the first instrument it plays), each the same stretch of the
// song as audio.wav with every other channel muted.
#pragma once

#include <cstdint>
#include <string>

#include "music/stems.h"

namespace intro {

// Writes the stems of the song that run played into dir/stems (made here),
// song frames [first, first + frames). False, with error, when a file
// cannot be written or the module cannot be played again.
bool WriteStems(const std::string& dir, const std::string& module, const SongRun& run,
                std::int64_t first, std::int64_t frames, int& written, std::string& error);

}  // namespace intro
