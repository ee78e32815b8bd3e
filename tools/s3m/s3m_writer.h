// s3m_writer.h -- builds Scream Tracker 3 modules in memory. Used by the
// soundtrack composer and by the tests' fixtures; not part of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

constexpr std::uint8_t kNoNote = 255;    // empty note column
constexpr std::uint8_t kNoteOff = 254;   // ^^ note cut
constexpr std::uint8_t kNoVolume = 255;  // empty volume column
constexpr std::uint8_t kOrderSkip = 254;  // "+++" marker
constexpr std::uint8_t kOrderEnd = 255;   // "---" marker

// A note: octave*16 + semitone (0 = C), as stored in S3M (C-5 = 0x50).
constexpr std::uint8_t Note(int octave, int semitone) {
  return static_cast<std::uint8_t>(octave * 16 + semitone);
}

struct Cell {
  std::uint8_t note = kNoNote;
  std::uint8_t instrument = 0;  // 1-based, 0 = none
  std::uint8_t volume = kNoVolume;  // 0-64
  std::uint8_t effect = 0;      // 1 = A, 2 = B, ... 0 = none
  std::uint8_t param = 0;
};

struct Pattern {
  // rows[r][channel]
  std::array<std::vector<Cell>, 64> rows;
  explicit Pattern(int channels = 4) {
    for (auto& r : rows) r.assign(static_cast<std::size_t>(channels), Cell{});
  }
};

struct Sample {
  std::string name;            // up to 27 characters
  // Mono PCM, full 16-bit range. Written as 8-bit unless sixteen_bit: the
  // 8-bit sample is the high byte of each value (v >> 8, towards minus infinity).
  std::vector<std::int16_t> data;
  bool sixteen_bit = false;
  bool loop = false;
  std::uint32_t loop_start = 0, loop_end = 0;  // in samples, end exclusive
  std::uint8_t volume = 64;    // 0-64
  std::uint32_t c2spd = 8363;  // playback rate of C-4... as S3M defines C2SPD
};

struct Module {
  std::string title;            // up to 27 characters
  int channels = 4;             // 1-16, left/right alternating
  std::uint8_t initial_speed = 6;
  std::uint8_t initial_tempo = 125;
  std::uint8_t global_volume = 64;
  std::uint8_t master_volume = 0xB0;  // stereo flag (0x80) | 0x30
  std::vector<std::uint8_t> orders;   // pattern numbers, kOrderSkip, kOrderEnd
  std::vector<Pattern> patterns;
  std::vector<Sample> samples;
};

// The file's bytes: header, orders (padded to even), parapointers, instrument
// headers, packed patterns, sample data, each at 16-byte boundaries. Samples
// are stored unsigned. Throws std::length_error when a count or an offset does
// not fit its field (patterns must lie within the first 1 MiB).
std::vector<std::uint8_t> Write(const Module& module);

}  // namespace s3m
