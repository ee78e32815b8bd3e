// music.h -- what the show sees of the module player: the order position and
// row now audible, a jump to an order position, and the stop.
#pragma once

#include <cstdint>

namespace intro {

struct MusicInfo {
  std::uint16_t position = 0;  // index into the song's order list, from 0
  std::uint16_t row = 0;       // 0 to 63
};

class Music {
 public:
  virtual ~Music() = default;
  // Jumps to order entry n (254/255 entries passed over forward, n at or past
  // the end gives 0); GetInfo reports the new position at once, row 0.
  virtual void SetPosition(std::int16_t n) = 0;
  // Order position and row taken at one moment. Allocates nothing.
  virtual MusicInfo GetInfo() = 0;
  // Stops the song, frees the module, closes the output. Idempotent.
  virtual void Stop() = 0;
};

}  // namespace intro
