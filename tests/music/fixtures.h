// fixtures.h -- small modules for the music tests, built with the S3M writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "s3m/s3m_writer.h"

namespace intro::fixtures {

// A looped sine of 32 samples, full scale * amplitude.
inline s3m::Sample Tone(bool sixteen_bit, double amplitude = 0.5) {
  s3m::Sample s;
  s.name = sixteen_bit ? "tone16" : "tone8";
  s.sixteen_bit = sixteen_bit;
  for (int i = 0; i < 32; ++i) {
    s.data.push_back(static_cast<std::int16_t>(
        std::lround(32767.0 * amplitude * std::sin(i * 2.0 * 3.14159265358979 / 32.0))));
  }
  s.loop = true;
  s.loop_start = 0;
  s.loop_end = 32;
  return s;
}

// A note on every fourth row of channel 0, the note's pitch telling the
// pattern apart; speed 3 at tempo 125 (60 ms a row).
inline s3m::Module Song(std::vector<std::uint8_t> orders, int patterns = 3,
                        bool sixteen_bit = false) {
  s3m::Module m;
  m.title = "fixture";
  m.channels = 4;
  m.initial_speed = 3;
  m.orders = std::move(orders);
  for (int p = 0; p < patterns; ++p) {
    s3m::Pattern pattern(m.channels);
    for (int r = 0; r < 64; r += 4) {
      s3m::Cell& c = pattern.rows[static_cast<std::size_t>(r)][0];
      c.note = s3m::Note(4, p % 12);
      c.instrument = 1;
      c.volume = 40;
    }
    m.patterns.push_back(pattern);
  }
  m.samples.push_back(Tone(sixteen_bit));
  return m;
}

// Rows of exactly 960 frames at 48 kHz (speed 2, tempo 250: 480 a tick);
// with rows < 64 each pattern breaks after that many rows.
inline s3m::Module FastSong(std::vector<std::uint8_t> orders, int rows = 64, int patterns = 3) {
  s3m::Module m = Song(std::move(orders), patterns);
  m.initial_speed = 2;
  m.initial_tempo = 250;
  if (rows < 64) {
    for (auto& pattern : m.patterns) {
      s3m::Cell& c = pattern.rows[static_cast<std::size_t>(rows - 1)][1];
      c.effect = 3;  // C00: next order entry, row 0
      c.param = 0;
    }
  }
  return m;
}

inline std::vector<std::uint8_t> SongBytes(std::vector<std::uint8_t> orders, int patterns = 3) {
  return s3m::Write(Song(std::move(orders), patterns));
}

// Throws when the file cannot be written whole.
inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot write the file");
}

}  // namespace intro::fixtures
