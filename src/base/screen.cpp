/*
 * Reduces a frame's pixels and palette to one 64-bit number, and gives frame labels their text
 * names. The single-frame hash and the batch one must feed the same bytes in the same order, since
 * the batch form hands its leftover frames to the single one. A change to either belongs in both.
 */
#include "base/screen.h"

namespace intro {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

std::uint64_t FrameChecksum(std::span<const std::uint8_t, kScreenBytes> screen,
                            const RgbPalette& palette) {
  std::uint64_t h = kFnvOffset;
  const auto add = [&h](std::uint8_t b) {
    // XOR before multiply is what makes this FNV-1a; swapped, each checksum would change.
    h ^= b;
    h *= kFnvPrime;
  };
  for (const std::uint8_t b : screen) add(b);
  for (const auto& entry : palette)
    for (const std::uint8_t c : entry) add(c);
  return h;
}

void FrameChecksums(std::span<const ChecksumInput> frames, std::span<std::uint64_t> out) {
  std::size_t i = 0;
  // Ten frames take two rounds here, leaving frames 8 and 9 to the last loop. Adding to i, rather
  // than subtracting 4 from the unsigned size, keeps fewer than four frames from wrapping round.
  for (; i + 4 <= frames.size(); i += 4) {
    const std::uint8_t* const s0 = frames[i].screen.data();
    const std::uint8_t* const s1 = frames[i + 1].screen.data();
    const std::uint8_t* const s2 = frames[i + 2].screen.data();
    const std::uint8_t* const s3 = frames[i + 3].screen.data();
    std::uint64_t h0 = kFnvOffset, h1 = kFnvOffset, h2 = kFnvOffset, h3 = kFnvOffset;
    for (std::size_t n = 0; n < kScreenBytes; ++n) {
      h0 = (h0 ^ s0[n]) * kFnvPrime;
      h1 = (h1 ^ s1[n]) * kFnvPrime;
      h2 = (h2 ^ s2[n]) * kFnvPrime;
      h3 = (h3 ^ s3[n]) * kFnvPrime;
    }
    // The palette pointer is followed unchecked, so it must not be null.
    const auto& p0 = frames[i].palette->entries;
    const auto& p1 = frames[i + 1].palette->entries;
    const auto& p2 = frames[i + 2].palette->entries;
    const auto& p3 = frames[i + 3].palette->entries;
    for (std::size_t e = 0; e < p0.size(); ++e) {
      for (std::size_t c = 0; c < 3; ++c) {
        h0 = (h0 ^ p0[e][c]) * kFnvPrime;
        h1 = (h1 ^ p1[e][c]) * kFnvPrime;
        h2 = (h2 ^ p2[e][c]) * kFnvPrime;
        h3 = (h3 ^ p3[e][c]) * kFnvPrime;
      }
    }
    out[i] = h0;
    out[i + 1] = h1;
    out[i + 2] = h2;
    out[i + 3] = h3;
  }
  for (; i < frames.size(); ++i) out[i] = FrameChecksum(frames[i].screen, *frames[i].palette);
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
  // Reached only by a value outside the enumerators.
  return "unknown";
}

}  // namespace intro
