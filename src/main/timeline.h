// timeline.h -- the lines of a recording's timeline.tsv, one per frame, and the
// checksum that identifies a frame without decoding its image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/screen.h"
#include "music/music.h"

namespace intro {

// FNV-1a, 64 bits, of the 64000 palette indices in row order followed by the
// 768 bytes of the palette as 8-bit R, G, B (as a PNG's PLTE holds them).
std::uint64_t FrameChecksum(std::span<const std::uint8_t, kScreenBytes> screen,
                            const RgbPalette& palette);

// "frame\ttime\torder\trow\tsource\tchecksum\n"
std::string TimelineHeader();
// One line: the frame number, the time in seconds with six decimals, the
// song's order position and row, the frame's source and its checksum as 16
// lowercase hex digits, tab-separated, ended by a newline.
std::string TimelineLine(std::int64_t frame, double seconds, MusicInfo info, FrameSource source,
                         std::uint64_t checksum);

}  // namespace intro
