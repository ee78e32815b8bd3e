// The mixer as heard: each interpolation filter leaves its images of a pure
// tone where a sampled sine puts them, stereo separation narrows and widens
// the picture, and no mixer moves a row.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "music/fixtures.h"
#include "music/mixer.h"
#include "music/module_player.h"

namespace intro {
namespace {

constexpr int kRate = 48000;

// One note held on channel `channel` (0: left, 1: right) for the whole
// pattern: a 16-bit looped sine of 32 samples played at C-4, where the
// sample rate is its C2SPD of 16000 Hz: a 500 Hz tone whose images lie at
// 16000 +- 500 Hz.
// pan: S8x's x (0 left to 15 right), or -1 for the channel's own.
std::vector<std::uint8_t> HeldTone(int channel = 0, int pan = -1) {
  s3m::Module m = fixtures::Song({0}, 1, true);
  s3m::Pattern pattern(m.channels);
  s3m::Cell& c = pattern.rows[0][static_cast<std::size_t>(channel)];
  c.note = s3m::Note(4, 0);
  c.instrument = 1;
  c.volume = 64;
  if (pan >= 0) {
    c.effect = 'S' - 'A' + 1;
    c.param = static_cast<std::uint8_t>(0x80 | pan);
  }
  m.patterns = {pattern};
  m.samples[0].c2spd = 16000;
  return s3m::Write(m);
}

struct Rendered {
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::vector<MusicInfo> infos;       // after every piece
};

Rendered Render(const std::vector<std::uint8_t>& bytes, const Mixer& mixer, std::size_t frames) {
  std::string error;
  const auto player = ModulePlayer::Open(bytes, error, mixer);
  EXPECT_TRUE(player) << error;
  Rendered r;
  r.samples.resize(2 * frames);
  if (!player) return r;
  player->Render(kRate, r.samples, [](void* c, std::size_t, MusicInfo info) {
    static_cast<Rendered*>(c)->infos.push_back(info);
  }, &r);
  return r;
}

// The share of the left channel's energy above `hz`, over a Hann-windowed
// stretch of n frames from `from` (a plain DFT of the bins up there).
double ShareAbove(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t n, double hz) {
  std::vector<double> x(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    x[i] = w * stereo[2 * (from + i)];
    total += x[i] * x[i];
  }
  const std::size_t first = static_cast<std::size_t>(std::ceil(hz * static_cast<double>(n) / kRate));
  double above = 0;
  for (std::size_t k = first; k <= n / 2; ++k) {
    double re = 0, im = 0;
    const double step = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      re += x[i] * std::cos(step * static_cast<double>(i));
      im -= x[i] * std::sin(step * static_cast<double>(i));
    }
    // Parseval: a bin away from 0 and n/2 stands for its mirror too.
    above += (k == n / 2 ? 1.0 : 2.0) * (re * re + im * im) / static_cast<double>(n);
  }
  return total > 0 ? above / total : 0;
}

TEST(Mixer, NamesAndTaps) {
  const struct { const char* name; int taps; } cases[] = {
      {"nearest", 1}, {"linear", 2}, {"cubic", 4}, {"sinc", 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(MixingTaps(c.name), c.taps);
    EXPECT_EQ(MixingName(c.taps), c.name);
  }
  for (const char* bad : {"", "Sinc", "none", "8"}) EXPECT_FALSE(MixingTaps(bad)) << bad;
  EXPECT_EQ(Mixer{}, (Mixer{8, 100}));  // the library's own defaults
}

// The images of the 500 Hz tone around 16 kHz: a held sample value
// (nearest) leaves them strong, each longer filter far weaker.
TEST(Mixer, EachFilterLeavesItsImages) {
  const auto bytes = HeldTone();
  double share[4];
  const int taps[4] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) {
    const Rendered r = Render(bytes, {taps[i], 100}, kRate / 2);
    share[i] = ShareAbove(r.samples, kRate / 10, 4800, 12000);
  }
  const auto db = [](double v) { return 10 * std::log10(v); };
  // Measured: -25, -57, -73 and -83 dB of the tone's energy.
  EXPECT_GT(db(share[0]), -35);
  EXPECT_LT(db(share[1]), db(share[0]) - 20) << "linear";
  EXPECT_LT(db(share[2]), db(share[1]) - 8) << "cubic";
  EXPECT_LT(db(share[3]), db(share[2]) - 5) << "sinc";
}

double Energy(const std::vector<std::int16_t>& stereo, int side) {
  double e = 0;
  for (std::size_t i = static_cast<std::size_t>(side); i < stereo.size(); i += 2) e += static_cast<double>(stereo[i]) * stereo[i];
  return e;
}

// A tone panned half-way left: at 0 % both sides are the same, and the
// right side's share shrinks as the separation grows.
TEST(Mixer, StereoSeparationNarrowsAndWidens) {
  const auto bytes = HeldTone(0, 4);
  double right_share[3];
  const int percent[3] = {0, 100, 200};
  for (int i = 0; i < 3; ++i) {
    const Rendered r = Render(bytes, {8, percent[i]}, kRate / 4);
    right_share[i] = Energy(r.samples, 1) / (Energy(r.samples, 0) + Energy(r.samples, 1));
    if (percent[i] == 0) {
      for (std::size_t f = 0; f < r.samples.size(); f += 2) ASSERT_NEAR(r.samples[f], r.samples[f + 1], 1) << f;
    }
  }
  EXPECT_NEAR(right_share[0], 0.5, 1e-3);
  EXPECT_LT(right_share[1], right_share[0] - 0.05);
  EXPECT_LT(right_share[2], right_share[1] - 0.05);
}

// The mixer changes samples, never where the song is: the same positions
// after every piece, and other samples.
TEST(Mixer, PositionsAreTheSameForEveryMixer) {
  const auto bytes = s3m::Write(fixtures::FastSong({0, 1, 2, 1}, 16));
  const Rendered sinc = Render(bytes, {}, 3 * kRate);
  for (const Mixer m : {Mixer{1, 100}, Mixer{2, 100}, Mixer{4, 100}, Mixer{8, 0}, Mixer{8, 200}}) {
    const Rendered other = Render(bytes, m, 3 * kRate);
    ASSERT_EQ(other.infos.size(), sinc.infos.size());
    for (std::size_t i = 0; i < sinc.infos.size(); ++i) {
      ASSERT_EQ(other.infos[i].position, sinc.infos[i].position) << i;
      ASSERT_EQ(other.infos[i].row, sinc.infos[i].row) << i;
    }
    EXPECT_NE(other.samples, sinc.samples) << m.taps << " taps, " << m.stereo_separation << " %";
  }
}

// The frequency of the left channel's tone by its rising zero crossings.
double ToneHz(const std::vector<std::int16_t>& stereo, std::size_t from) {
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t f = from + 1; 2 * f < stereo.size(); ++f) {
    if (stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0) {
      if (crossings++ == 0) first = f;
      last = f;
    }
  }
  return crossings > 1 ? (crossings - 1) * double{kRate} / static_cast<double>(last - first) : 0;
}

// The tempo factor stretches the rows and keeps the pitch: a held 500 Hz
// tone stays 500 Hz, and a row of 960 frames lasts 960 / factor.
TEST(TempoFactor, RowsStretchPitchStays) {
  const auto held = HeldTone();
  const auto rows = s3m::Write(fixtures::FastSong({0, 1, 2}, 64));
  for (const double factor : {0.125, 0.5, 1.0, 2.0, 4.0}) {
    std::string error;
    auto tone = ModulePlayer::Open(held, error);
    ASSERT_TRUE(tone && tone->SetTempoFactor(factor)) << factor;
    std::vector<std::int16_t> out(2 * kRate / 2);
    tone->Render(kRate, out);
    EXPECT_NEAR(ToneHz(out, kRate / 10), 500.0, 0.5) << factor;

    auto song = ModulePlayer::Open(rows, error);
    ASSERT_TRUE(song && song->SetTempoFactor(factor));
    std::vector<std::int16_t> piece(2);
    std::int64_t frames = 0;
    while (song->Info().row < 4 && frames < 100000) {
      song->Render(kRate, piece);
      ++frames;
    }
    EXPECT_NEAR(static_cast<double>(frames), 4 * 960 / factor, 2) << factor;
  }
  std::string error;
  auto player = ModulePlayer::Open(held, error);
  for (const double bad : {0.0, 0.1, 4.5, -1.0}) EXPECT_FALSE(player->SetTempoFactor(bad)) << bad;
}

}  // namespace
}  // namespace intro
