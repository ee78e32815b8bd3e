// page.h -- the off-screen pages: arrays of 8-bit palette indices, a picture
// 320 wide and 200 high, pixel (x, y) at offset x + 320*y.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/screen.h"

namespace intro {

constexpr std::size_t kPageBytes = kScreenBytes;  // Page1, Page3, Page4, Page5, Screen
constexpr std::size_t kPage2Bytes = 65536;  // every 16-bit offset lies inside Page2

// Pages and the Screen start on 4096-byte boundaries: a block copy whose
// destination lies a few bytes past its source modulo 4096 runs many times
// slower on some processors, and every present is such a copy.
constexpr std::size_t kPageAlign = 4096;

// Returns zeroed memory of the given size, aligned to kPageAlign and released
// with std::free, or nullptr when there is none. A seam: tests hand in one
// that fails (and may keep count of its calls).
using PageAllocator = std::function<std::uint8_t*(std::size_t bytes)>;
std::uint8_t* DefaultPageAllocator(std::size_t bytes);

struct FreeDeleter {
  void operator()(std::uint8_t* p) const;
};

// One allocated page. Owns its bytes.
struct PageBuffer {
  std::unique_ptr<std::uint8_t[], FreeDeleter> bytes;
  std::size_t size = 0;

  bool Allocate(const PageAllocator& allocate, std::size_t n);
  void Release() { bytes.reset(); size = 0; }
  std::uint8_t* data() { return bytes.get(); }
  const std::uint8_t* data() const { return bytes.get(); }
  std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
  std::span<std::uint8_t> span() { return {bytes.get(), size}; }
  std::span<const std::uint8_t> span() const { return {bytes.get(), size}; }
};

// Sets bytes 0 to 63999 to 0; on Page2 the bytes from 64000 on are left alone.
void ClearPage(std::span<std::uint8_t> page);
// Copies bytes 0 to 63999, source first. Both pages hold at least 64000 bytes.
void CopyPage(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// Entry i = (i div 8, i div 8, i div 4): black to light blue.
DacPalette RampPalette();

}  // namespace intro
