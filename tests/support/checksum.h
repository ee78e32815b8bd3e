// checksum.h -- the tests' one checksum: FNV-1a, 64 bits, worked out here
// byte by byte (independently of the program's own), so that a golden list
// or a file's bytes can be checked against it. Chain calls by passing the
// last result as `h` to checksum several buffers as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace intro::test {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;

constexpr std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes,
                                std::uint64_t h = kFnvOffsetBasis) {
  for (const std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// As 16 lower-case hex digits, as the timeline and the golden list write it.
std::string Hex16(std::uint64_t h);

}  // namespace intro::test
