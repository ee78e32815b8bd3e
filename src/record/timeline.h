// timeline.h -- the lines of a recording's timeline.tsv, one per frame, and the
// checksum that identifies a frame without decoding its image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/screen.h"
#include "music/music.h"

namespace intro {

// The checksum column is FrameChecksum (base/screen.h).

// "frame\ttime\torder\trow\tsource\tchecksum\n"
std::string TimelineHeader();
// One line: the frame number, the time in seconds with six decimals, the
// song's order position and row, the frame's source and its checksum as 16
// lowercase hex digits, tab-separated, ended by a newline.
std::string TimelineLine(std::int64_t frame, double seconds, MusicInfo info, FrameSource source,
                         std::uint64_t checksum);

}  // namespace intro
