// synth.cpp -- the instruments. Pitched sounds are sums of harmonics whose
// frequencies are whole numbers of cycles per loop, so a loop of L samples
// repeats without a seam; drums are pitch sweeps and filtered noise. Each
// sample is normalised to just under full scale; the composition sets levels.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace compose {
namespace {

constexpr double kTwoPi = 6.283185307179586476925;

// Frequencies of the notes that each pitched sample holds at the module's C-4.
constexpr double kC2 = 65.40639132514966;
constexpr double kC3 = 130.8127826502993;
constexpr double kC4 = 261.6255653005986;
constexpr double kC5 = 523.2511306011972;

// RBJ biquad, direct form I.
class Biquad {
 public:
  enum Kind { kLowPass, kHighPass, kBandPass };
  Biquad(Kind kind, double freq, double q, double rate) {
    const double w = kTwoPi * freq / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
      case kLowPass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
      case kHighPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
      case kBandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0; b1_ = b1 / a0; b2_ = b2 / a0;
    a1_ = -2 * c / a0; a2_ = (1 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_; x1_ = x; y2_ = y1_; y1_ = y;
    return y;
  }
 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Magnitude of a two-pole low-pass at f for cutoff fc and resonance q.
double LowPassGain(double f, double fc, double q) {
  const double r = f / fc;
  return 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}

// sin(2*pi*j/L) for j in [0, L): partials of whole cycles per loop read it
// at (k*n) mod L, so their phase is reduced in integers and the loop is exact.
class SineTable {
 public:
  explicit SineTable(int length) : table_(static_cast<std::size_t>(length)) {
    for (int j = 0; j < length; ++j) {
      table_[static_cast<std::size_t>(j)] = std::sin(kTwoPi * j / length);
    }
  }
  // Partial k (cycles per loop) at sample n, started `phase` table steps on.
  double operator()(long long k, long long n, long long phase = 0) const {
    const auto length = static_cast<long long>(table_.size());
    return table_[static_cast<std::size_t>(((k * n + phase) % length + length) % length)];
  }
 private:
  std::vector<double> table_;
};

// Linear fade over the last `samples` samples, so a one-shot ends at zero.
void FadeTail(std::vector<double>& x, std::size_t samples) {
  samples = std::min(samples, x.size());
  for (std::size_t i = 0; i < samples; ++i) {
    x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(samples);
  }
}

// Scales to a peak of `peak` of full scale and rounds to 16 bits.
std::vector<std::int16_t> ToPcm(const std::vector<double>& x, double peak = 0.97) {
  double top = 0;
  for (const double v : x) top = std::max(top, std::abs(v));
  const double scale = top > 0 ? peak * 32767.0 / top : 0;
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(x[i] * scale), -32767L, 32767L));
  }
  return out;
}

Instrument OneShot(const std::string& name, const std::vector<double>& x, double rate,
                   int octave_shift = 0) {
  Instrument ins;
  ins.sample.name = name;
  ins.sample.data = ToPcm(x);
  ins.sample.sixteen_bit = true;
  ins.sample.c2spd = static_cast<std::uint32_t>(std::lround(rate));
  ins.octave_shift = octave_shift;
  return ins;
}

Instrument Looped(const std::string& name, const std::vector<double>& x, std::size_t loop_start,
                  double c2spd, int octave_shift) {
  Instrument ins = OneShot(name, x, c2spd, octave_shift);
  ins.sample.loop = true;
  ins.sample.loop_start = static_cast<std::uint32_t>(loop_start);
  ins.sample.loop_end = static_cast<std::uint32_t>(x.size());
  return ins;
}

// The 808's six square waves, a metallic ring for the cymbals.
double Metal(double t) {
  static constexpr double kFreqs[] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
  double s = 0;
  for (const double f : kFreqs) s += std::sin(kTwoPi * f * t) >= 0 ? 1.0 : -1.0;
  return s / 6.0;
}

Instrument MakeKick() {
  constexpr double kRate = 32000;
  std::vector<double> x(static_cast<std::size_t>(0.45 * kRate));
  Noise noise(0x1234567u);
  Biquad click_filter(Biquad::kLowPass, 3000, 0.7, kRate);
  double phase = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double f = 44 + 120 * std::exp(-t / 0.03) + 320 * std::exp(-t / 0.005);
    phase += kTwoPi * f / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.3);
    const double click = click_filter(noise.Next()) * std::exp(-t / 0.0025) * 0.6;
    x[n] = std::tanh(1.8 * (body + click));
  }
  FadeTail(x, static_cast<std::size_t>(0.04 * kRate));
  return OneShot("kick", x, kRate);
}

Instrument MakeSnare() {
  constexpr double kRate = 32000;
  std::vector<double> x(static_cast<std::size_t>(0.32 * kRate));
  Noise noise(0x51a4e);
  Biquad hp(Biquad::kHighPass, 1200, 0.7, kRate);
  Biquad lp(Biquad::kLowPass, 9000, 0.7, kRate);
  double p1 = 0, p2 = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double bend = 1 + 0.35 * std::exp(-t / 0.012);
    p1 += kTwoPi * 185 * bend / kRate;
    p2 += kTwoPi * 330 * bend / kRate;
    const double tone = 0.55 * std::sin(p1) * std::exp(-t / 0.055) +
                        0.3 * std::sin(p2) * std::exp(-t / 0.035);
    const double hiss = lp(hp(noise.Next())) * std::exp(-t / 0.12);
    x[n] = std::tanh(1.6 * (tone + 1.1 * hiss));
  }
  FadeTail(x, static_cast<std::size_t>(0.03 * kRate));
  return OneShot("snare", x, kRate);
}

Instrument MakeClap() {
  constexpr double kRate = 32000;
  std::vector<double> x(static_cast<std::size_t>(0.3 * kRate));
  Noise noise(0xc1a9);
  Biquad bp(Biquad::kBandPass, 1150, 1.3, kRate);
  Biquad hp(Biquad::kHighPass, 500, 0.7, kRate);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    double env = 0;
    for (const double at : {0.0, 0.0095, 0.019}) {
      if (t >= at) env += std::exp(-(t - at) / 0.0035);
    }
    if (t >= 0.027) env += 0.9 * std::exp(-(t - 0.027) / 0.075);
    x[n] = hp(bp(noise.Next())) * env;
  }
  FadeTail(x, static_cast<std::size_t>(0.03 * kRate));
  return OneShot("clap", x, kRate);
}

Instrument MakeHat(bool open) {
  constexpr double kRate = 32000;
  const double decay = open ? 0.14 : 0.018;
  std::vector<double> x(static_cast<std::size_t>((open ? 0.42 : 0.09) * kRate));
  Noise noise(open ? 0x0be7u : 0xc105u);
  Biquad hp1(Biquad::kHighPass, 7000, 0.7, kRate);
  Biquad hp2(Biquad::kHighPass, 7000, 0.7, kRate);
  Biquad bp(Biquad::kBandPass, 10000, 0.9, kRate);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double raw = 0.55 * noise.Next() + 0.45 * bp(Metal(t));
    const double attack = std::min(1.0, t / 0.0008);
    x[n] = hp2(hp1(raw)) * std::exp(-t / decay) * attack;
  }
  FadeTail(x, static_cast<std::size_t>((open ? 0.05 : 0.02) * kRate));
  return OneShot(open ? "open hat" : "closed hat", x, kRate);
}

Instrument MakeCrash() {
  constexpr double kRate = 32000;
  std::vector<double> x(static_cast<std::size_t>(1.4 * kRate));
  Noise noise(0xc4a54);
  Biquad hp1(Biquad::kHighPass, 3800, 0.7, kRate);
  Biquad hp2(Biquad::kHighPass, 3000, 0.6, kRate);
  Biquad lp(Biquad::kLowPass, 13000, 0.7, kRate);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double raw = 0.7 * noise.Next() + 0.3 * Metal(t * 1.31);
    const double env = std::min(1.0, t / 0.002) * (0.75 * std::exp(-t / 0.45) + 0.25 * std::exp(-t / 0.05));
    x[n] = lp(hp2(hp1(raw))) * env;
  }
  FadeTail(x, static_cast<std::size_t>(0.3 * kRate));
  return OneShot("crash", x, kRate);
}

Instrument MakeTom() {
  constexpr double kRate = 22050;
  std::vector<double> x(static_cast<std::size_t>(0.45 * kRate));
  Noise noise(0x70e);
  Biquad lp(Biquad::kLowPass, 2500, 0.7, kRate);
  double phase = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    phase += kTwoPi * (105 + 75 * std::exp(-t / 0.05)) / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.2);
    const double skin = lp(noise.Next()) * std::exp(-t / 0.015) * 0.35;
    x[n] = std::tanh(1.4 * (body + skin));
  }
  FadeTail(x, static_cast<std::size_t>(0.04 * kRate));
  return OneShot("tom", x, kRate);
}

// A filtered saw an octave below middle C's bass octave: the cutoff falls from
// bright to warm over the attack, which ends on a whole period; the loop holds
// the settled tone.
Instrument MakeBass() {
  constexpr int kPeriod = 512;
  constexpr double kRate = kC2 * kPeriod;  // C2SPD: sounding C2 at the module's C-4
  constexpr int kAttack = 24 * kPeriod;
  constexpr int kLoop = 4 * kPeriod;
  const double t_end = kAttack / kRate;
  const SineTable sine(kPeriod);
  std::vector<double> x(kAttack + kLoop);
  for (int n = 0; n < kAttack + kLoop; ++n) {
    const double t = std::min(n / kRate, t_end);
    const double fall = std::pow(1 - t / t_end, 3);
    const double fc = 430 + 2300 * fall;
    const double amp = (0.75 + 0.25 * fall * fall) * std::min(1.0, (n / kRate) / 0.003);
    double s = 0;
    for (int h = 1; h * kC2 < 9000 && h < kPeriod / 2; ++h) {
      double a = LowPassGain(h * kC2, fc, 1.4) / h;
      if (h == 1) a += 0.6;  // sub weight
      s += a * sine(h, n);
    }
    x[static_cast<std::size_t>(n)] = amp * s;
  }
  return Looped("bass", x, kAttack, kRate, 2);
}

// Three saws a cycle per loop apart, with some square; a brighter attack. The
// detuned copies start at scattered phases so that their beats do not line
// up into a tremolo.
Instrument MakeLead() {
  constexpr int kLoop = 16384;
  constexpr int kCycles = 128;  // period 128 samples
  constexpr double kC2spd = kC4 * kLoop / kCycles;
  constexpr int kAttack = 4096;
  const double t_end = kAttack / kC2spd;
  const SineTable sine(kLoop);
  Noise noise(0x1ead);
  std::vector<long long> phases(128);
  for (long long& p : phases) p = static_cast<long long>((noise.Next() + 1) * kLoop / 2);
  std::vector<double> x(kAttack + kLoop);
  for (int n = 0; n < kAttack + kLoop; ++n) {
    const double t = std::min(n / kC2spd, t_end);
    const double fall = std::pow(1 - t / t_end, 2);
    const double fc = 3200 + 4000 * fall;
    const double amp = (0.85 + 0.15 * fall) * std::min(1.0, (n / kC2spd) / 0.004);
    double s = 0;
    for (int h = 1; h * kC4 < 11000; ++h) {
      const double gain = LowPassGain(h * kC4, fc, 0.9) / h;
      const double square = (h % 2 == 1) ? 0.35 : 0.0;
      const long long k = static_cast<long long>(h) * kCycles;
      s += gain * ((1.0 + square) * sine(k, n) + 0.7 * sine(k + 1, n, phases.at(2 * h)) +
                   0.7 * sine(k - 1, n, phases.at(2 * h + 1)));
    }
    x[static_cast<std::size_t>(n)] = amp * s;
  }
  return Looped("lead", x, kAttack, kC2spd, 0);
}

// A chord in just intonation on a root of 60 cycles per loop (sounding C3 at
// the module's C-4), each partial doubled a cycle per loop either side at a
// scattered phase.
Instrument MakePad(bool major) {
  constexpr int kLoop = 16384;
  constexpr int kRoot = 60;
  constexpr double kC2spd = kC3 * kLoop / kRoot;
  constexpr int kAttack = 2048;
  struct Tone { int cycles; double weight; };
  const Tone tones[] = {{kRoot, 1.0}, {major ? 75 : 72, 0.8}, {90, 0.8}, {120, 0.55}};
  const SineTable sine(kLoop);
  Noise noise(major ? 0x9a0du : 0x9a0eu);
  std::vector<long long> phases(1024);
  for (long long& p : phases) p = static_cast<long long>((noise.Next() + 1) * kLoop / 2);
  std::vector<double> x(kAttack + kLoop);
  for (int n = 0; n < kAttack + kLoop; ++n) {
    double s = 0;
    std::size_t partial = 0;
    for (const Tone& tone : tones) {
      const double f0 = kC3 * tone.cycles / kRoot;
      for (int h = 1; h * f0 < 6000; ++h) {
        const double a = tone.weight * LowPassGain(h * f0, 1500, 0.7) / h;
        const long long k = static_cast<long long>(h) * tone.cycles;
        s += a * (sine(k, n) + 0.8 * sine(k + 1, n, phases.at(partial)) +
                  0.8 * sine(k - 1, n, phases.at(partial + 1)));
        partial += 2;
      }
    }
    x[static_cast<std::size_t>(n)] = s * std::min(1.0, (n / kC2spd) / 0.04);
  }
  return Looped(major ? "pad major" : "pad minor", x, kAttack, kC2spd, 1);
}

// A plucked string: upper harmonics die first.
Instrument MakePluck() {
  constexpr int kPeriod = 128;
  constexpr double kC2spd = kC4 * kPeriod;
  const SineTable sine(kPeriod);
  std::vector<double> x(static_cast<std::size_t>(0.7 * kC2spd));
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kC2spd;
    double s = 0;
    for (int h = 1; h * kC4 < 12000; ++h) {
      const double decay = 2.5 + 1.1 * std::pow(h, 1.3);
      s += std::exp(-t * decay) / h * sine(h, static_cast<long long>(n));
    }
    x[n] = s * std::exp(-t / 0.35) * std::min(1.0, t / 0.0015);
  }
  FadeTail(x, static_cast<std::size_t>(0.05 * kC2spd));
  return OneShot("pluck", x, kC2spd);
}

Instrument MakeBell() {
  constexpr double kRate = 22050;  // sounding C5 at the module's C-4
  struct Partial { double ratio, amp, decay; };
  static constexpr Partial kPartials[] = {{0.5, 0.25, 1.4}, {1.0, 1.0, 1.1},  {2.0, 0.45, 0.7},
                                          {2.76, 0.35, 0.45}, {4.07, 0.22, 0.3}, {5.4, 0.15, 0.2}};
  std::vector<double> x(static_cast<std::size_t>(1.4 * kRate));
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    double s = 0;
    for (const Partial& p : kPartials) s += p.amp * std::exp(-t / p.decay) * std::sin(kTwoPi * kC5 * p.ratio * t);
    x[n] = s * std::min(1.0, t / 0.002);
  }
  FadeTail(x, static_cast<std::size_t>(0.2 * kRate));
  return OneShot("bell", x, kRate, -1);
}

// Band-passed noise made periodic: the filter runs over the block twice and
// the second pass is kept, so the loop's end flows into its start.
Instrument MakeNoise() {
  constexpr double kRate = 22050;
  constexpr std::size_t kLoop = 16384;
  Noise noise(0x5eed);
  std::vector<double> white(kLoop);
  for (double& v : white) v = noise.Next();
  Biquad bp(Biquad::kBandPass, 1800, 0.6, kRate);
  std::vector<double> x(kLoop);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < kLoop; ++n) x[n] = bp(white[n]);
  }
  return Looped("noise", x, 0, kRate, 0);
}

}  // namespace

double Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

std::vector<Instrument> MakeInstruments() {
  std::vector<Instrument> all;
  all.push_back(MakeKick());
  all.push_back(MakeSnare());
  all.push_back(MakeClap());
  all.push_back(MakeHat(false));
  all.push_back(MakeHat(true));
  all.push_back(MakeCrash());
  all.push_back(MakeTom());
  all.push_back(MakeBass());
  all.push_back(MakeLead());
  all.push_back(MakePad(false));
  all.push_back(MakePad(true));
  all.push_back(MakePluck());
  all.push_back(MakeBell());
  all.push_back(MakeNoise());
  return all;
}

}  // namespace compose
