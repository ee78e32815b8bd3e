/*
 * Hashes a frame's pixels and palette into 64 bits and formats the tab-separated header and frame
 * lines; TimelineLine prints the checksum it is handed.
 */
#include "main/timeline.h"

#include <cinttypes>
#include <cstdio>

namespace intro {

std::uint64_t FrameChecksum(std::span<const std::uint8_t, kScreenBytes> screen,
                            const RgbPalette& palette) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto add = [&h](std::uint8_t b) {
    // FNV-1a needs the xor before the multiply; swapping them changes the checksums.
    h ^= b;
    h *= 0x100000001b3ull;
  };
  for (const std::uint8_t b : screen) add(b);
  for (const auto& entry : palette)
    for (const std::uint8_t c : entry) add(c);
  return h;
}

std::string TimelineHeader() { return "frame\ttime\torder\trow\tsource\tchecksum\n"; }

std::string TimelineLine(std::int64_t frame, double seconds, MusicInfo info, FrameSource source,
                         std::uint64_t checksum) {
  // snprintf cuts text beyond 127 characters, so a wider line needs a larger buffer.
  char line[128];
  std::snprintf(line, sizeof line, "%" PRId64 "\t%.6f\t%u\t%u\t%s\t%016" PRIx64 "\n", frame,
                seconds, static_cast<unsigned>(info.position), static_cast<unsigned>(info.row),
                FrameSourceName(source), checksum);
  return line;
}

}  // namespace intro
