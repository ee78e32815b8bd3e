#include "gfx/page.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace intro {

std::uint8_t* DefaultPageAllocator(std::size_t bytes) {
  return new (std::nothrow) std::uint8_t[bytes]();
}

bool PageBuffer::Allocate(PageAllocator allocate, std::size_t n) {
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

Palette RampPalette() {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    const auto rg = static_cast<std::uint8_t>(i / 8);
    palette[i] = {rg, rg, static_cast<std::uint8_t>(i / 4)};
  }
  return palette;
}

}  // namespace intro
