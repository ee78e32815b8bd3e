// tables.h -- lookup tables filled once at start-up, before the graphics mode.
// Arrays are indexed from 1 as the show reads them; entry 0 is unused (0).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace intro {

struct Tables {
  std::array<std::int16_t, 701> WobbleTable{};  // 1..700: round(14 sin(i/20) sin(i/100))
  std::array<std::uint8_t, 801> WaveTableA{};   // 1..800: round(sin(i*6.28/128)*128+128) mod 256
  std::array<std::uint8_t, 801> WaveTableB{};   // 1..800: round(sin(i*0.025)*500) mod 256
};

// Fills WobbleTable, WaveTableA, WaveTableB, then TunnelAngleMap into
// angle_map and TunnelDepthMap into depth_map (all 64000 bytes of each).
void BuildTables(Tables& tables, std::span<std::uint8_t> angle_map,
                 std::span<std::uint8_t> depth_map);

}  // namespace intro
