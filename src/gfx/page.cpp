/*
 * Provides zeroed, aligned memory for pages, clears and copies their 64000 picture bytes, and
 * builds the ramp palette.
 */
#include "gfx/page.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace intro {

std::uint8_t* DefaultPageAllocator(std::size_t bytes) {
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 64000 becomes 65536.
  const std::size_t rounded = (bytes + kPageAlign - 1) / kPageAlign * kPageAlign;
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(kPageAlign, rounded));
  if (p) std::memset(p, 0, rounded);
  return p;
}

void FreeDeleter::operator()(std::uint8_t* p) const { std::free(p); }

bool PageBuffer::Allocate(const PageAllocator& allocate, std::size_t n) {
  // The new block is obtained before the old one is freed; failure leaves the buffer empty with
  // size 0.
  bytes.reset(allocate(n));
  size = bytes ? n : 0;
  return static_cast<bool>(bytes);
}

void ClearPage(std::span<std::uint8_t> page) {
  assert(page.size() >= kPageBytes);
  std::fill_n(page.data(), kPageBytes, std::uint8_t{0});
}

void CopyPage(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  assert(source.size() >= kPageBytes && destination.size() >= kPageBytes);
  std::copy_n(source.data(), kPageBytes, destination.data());
}

DacPalette RampPalette() {
  DacPalette palette{};
  for (int i = 0; i < 256; ++i) {
    // Entry 255 comes out as (31, 31, 63).
    const auto rg = static_cast<std::uint8_t>(i / 8);
    palette[i] = {rg, rg, static_cast<std::uint8_t>(i / 4)};
  }
  return palette;
}

}  // namespace intro
