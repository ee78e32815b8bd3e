// synth.h -- the soundtrack's instruments, synthesised from noise, pitch sweeps
// and sums of harmonics. Every sample is 16-bit mono and built the same way on
// every run: the noise comes from a fixed-seed generator, nothing reads the clock.
#pragma once

#include <cstdint>
#include <vector>

#include "s3m/s3m_writer.h"

namespace compose {

// The instruments in module order (instrument numbers are 1-based).
enum InstrumentId : std::uint8_t {
  kKick = 1,
  kSnare,
  kClap,
  kClosedHat,
  kOpenHat,
  kCrash,
  kTom,
  kBass,
  kLead,
  kPadMinor,  // a minor triad with its octave on the root
  kPadMajor,  // a major triad with its octave on the root
  kPluck,
  kBell,
  kNoise,     // looped band of noise, for rises and falls with pitch slides
  kInstrumentCount = kNoise
};

struct Instrument {
  s3m::Sample sample;
  // The module's note for a sounding pitch is that pitch moved up by this many
  // octaves: a sample built an octave or two below middle C keeps its C2SPD
  // under 65536. Drums sound at the module's C-4.
  int octave_shift = 0;
};

// All instruments, index i holding instrument number i + 1.
std::vector<Instrument> MakeInstruments();

// xorshift32 with a fixed seed; the only source of noise.
class Noise {
 public:
  explicit Noise(std::uint32_t seed = 0x2545F491u) : state_(seed) {}
  double Next();  // uniform in [-1, 1)
 private:
  std::uint32_t state_;
};

}  // namespace compose
