/*
 * Folds a frame's pixels and palette into one 64-bit value and gives frame labels their text;
 * neither function keeps state between calls.
 */
#include "base/screen.h"

namespace intro {

std::uint64_t FrameChecksum(std::span<const std::uint8_t, kScreenBytes> screen,
                            const RgbPalette& palette) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto add = [&h](std::uint8_t b) {
    // The XOR comes before the multiply, which wraps modulo 2^64; swapping the two would change
    // the checksums.
    h ^= b;
    h *= 0x100000001b3ull;
  };
  for (const std::uint8_t b : screen) add(b);
  for (const auto& entry : palette)
    for (const std::uint8_t c : entry) add(c);
  return h;
}

const char* FrameSourceName(FrameSource source) {
  switch (source) {
    case FrameSource::Mode: return "mode";
    case FrameSource::Clear: return "clear";
    case FrameSource::Title: return "title";
    case FrameSource::TransitionStripes: return "transition-stripes";
    case FrameSource::TransitionBlur: return "transition-blur";
    case FrameSource::Object: return "object";
    case FrameSource::Landscape: return "landscape";
    case FrameSource::Tunnel: return "tunnel";
  }
  // Reached only by a value outside the enumerators, since each has its own case above.
  return "unknown";
}

}  // namespace intro
