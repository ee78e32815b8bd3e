// PROVISIONAL copy of the announced interface; main's version replaces it at the merge.
#pragma once
#include <cstdint>
#include <span>
namespace intro {
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Pull(std::span<std::int16_t> interleaved_stereo) = 0;
};
class AudioClock {
 public:
  virtual ~AudioClock() = default;
  virtual std::int64_t HeardFrame() = 0;
};
}  // namespace intro
