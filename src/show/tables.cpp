#include "show/tables.h"

#include <cassert>
#include <cmath>

#include "gfx/page.h"

namespace intro {
namespace {

// A real rounded halves away from zero, then kept to its low 16 (or 8) bits.
// The tables' values are small, so lround cannot overflow here.
std::int16_t Low16(double v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::lround(v))); }
std::uint8_t Low8(double v) { return static_cast<std::uint8_t>(std::lround(v)); }

}  // namespace

void BuildTables(Tables& tables, std::span<std::uint8_t> angle_map,
                 std::span<std::uint8_t> depth_map) {
  assert(angle_map.size() >= kPageBytes && depth_map.size() >= kPageBytes);
  for (int i = 1; i <= 700; ++i)
    tables.WobbleTable[i] = Low16(std::sin(i / 100.0) * (std::sin(i / 20.0) * 14));
  for (int i = 1; i <= 800; ++i)
    tables.WaveTableA[i] = Low8(std::sin(i * 6.28 / 128) * 128 + 128);
  for (int i = 1; i <= 800; ++i)
    tables.WaveTableB[i] = Low8(std::sin(i * 0.025) * 500);

  // One pass over the right half writes the mirrored left half too. Columns 159
  // and 160 both have x = 1; row 0 is y = -100, row 199 is y = 99.
  for (int x = 1; x <= 160; ++x) {
    for (int y = -100; y <= 99; ++y) {
      const double theta = std::atan(static_cast<double>(y) / x);
      const long a = std::lround(theta * 40.74366543);  // -64 to 64
      const int row = (y + 100) * 320;
      angle_map[row + 159 + x] = static_cast<std::uint8_t>(a);
      angle_map[row + 160 - x] = static_cast<std::uint8_t>(128 - a);
      const auto d = static_cast<std::uint8_t>(std::lround(std::cos(theta) * 4000 / x));
      depth_map[row + 159 + x] = d;
      depth_map[row + 160 - x] = d;
    }
  }
}

}  // namespace intro
