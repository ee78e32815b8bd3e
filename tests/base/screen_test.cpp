// The frames' checksum worked out four at a time is the one worked out alone,
// and both are FNV-1a 64 of the indices and then the palette's bytes.
#include "base/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/checksum.h"

namespace intro {
namespace {

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes);
  RgbPalette palette;
};

// Frame n: pixels and palette from a small generator seeded by n, so that
// every frame differs from the others in both.
Frame MakeFrame(int n) {
  Frame f;
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<std::uint8_t>(x >> 24);
  };
  for (std::uint8_t& p : f.pixels) p = next();
  for (std::size_t i = 0; i < RgbPalette::size(); ++i)
    for (std::uint8_t& c : f.palette[i]) c = next();
  return f;
}

std::uint64_t Expected(const Frame& f) {
  const auto& entries = f.palette.entries;
  const std::span<const std::uint8_t> palette(entries.data()->data(), 3 * entries.size());
  return test::Fnv1a64(palette, test::Fnv1a64(f.pixels));
}

TEST(FrameChecksums, AnyNumberOfFramesGetsEachFramesOwnChecksum) {
  // None, fewer than four, four, and groups of four with what is left over.
  for (const int count : {0, 1, 3, 4, 5, 8, 11}) {
    std::vector<Frame> frames;
    for (int n = 0; n < count; ++n) frames.push_back(MakeFrame(n));
    std::vector<ChecksumInput> inputs;
    for (const Frame& f : frames)
      inputs.push_back({std::span<const std::uint8_t, kScreenBytes>(f.pixels.data(), kScreenBytes), &f.palette});
    std::vector<std::uint64_t> sums(frames.size(), 0);
    FrameChecksums(inputs, sums);
    for (int n = 0; n < count; ++n) {
      const Frame& f = frames[static_cast<std::size_t>(n)];
      const std::uint64_t want = Expected(f);
      EXPECT_EQ(sums[static_cast<std::size_t>(n)], want) << "frame " << n << " of " << count;
      EXPECT_EQ(FrameChecksum(inputs[static_cast<std::size_t>(n)].screen, f.palette), want)
          << "frame " << n << " alone";
    }
  }
}

}  // namespace
}  // namespace intro
