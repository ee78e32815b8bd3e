/*
 * Formats the timeline's text and leaves writing it to the caller; the header and the line format
 * must keep the same column order.
 */
#include "record/timeline.h"

#include <cinttypes>
#include <cstdio>

namespace intro {

std::string TimelineHeader() { return "frame\ttime\torder\trow\tsource\tchecksum\n"; }

std::string TimelineLine(std::int64_t frame, double seconds, MusicInfo info, FrameSource source,
                         std::uint64_t checksum) {
  char line[128];
  // Zero padding keeps the checksum 16 digits wide: 0x2a prints as 000000000000002a.
  std::snprintf(line, sizeof line, "%" PRId64 "\t%.6f\t%u\t%u\t%s\t%016" PRIx64 "\n", frame,
                seconds, static_cast<unsigned>(info.position), static_cast<unsigned>(info.row),
                FrameSourceName(source), checksum);
  return line;
}

}  // namespace intro
