// soundtrack_test.cpp -- the composed module: the same bytes on every build,
// clean loading in libopenmpt (the program's player) and libxmp, every music
// cue of the show in the course of playback, and instruments that sound at the
// pitch they are written at.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "music/module_player.h"
#include "song.h"
#include "synth.h"

namespace {

constexpr double kRowSeconds = compose::kSpeed * 2.5 / compose::kTempo;
constexpr double kPi = 3.14159265358979323846;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<intro::ModulePlayer> OpenPlayer(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  auto player = intro::ModulePlayer::Open(bytes, error);
  EXPECT_TRUE(player) << error;
  return player;
}

// libxmp, for a second opinion on the same bytes.
class Xmp {
 public:
  explicit Xmp(const std::vector<std::uint8_t>& bytes, int rate = 11025)
      : ctx_(xmp_create_context()) {
    loaded_ = xmp_load_module_from_memory(ctx_, bytes.data(), static_cast<long>(bytes.size())) == 0;
    if (loaded_) started_ = xmp_start_player(ctx_, rate, 0) == 0;
  }
  ~Xmp() {
    if (started_) xmp_end_player(ctx_);
    if (loaded_) xmp_release_module(ctx_);
    xmp_free_context(ctx_);
  }
  bool ok() const { return loaded_ && started_; }
  xmp_context ctx() const { return ctx_; }

 private:
  xmp_context ctx_;
  bool loaded_ = false, started_ = false;
};

// The order positions a player passes through, each with the highest row seen
// there and the time it was first seen.
struct Visit {
  int position;
  int max_row;
  double at;
};

void Record(std::vector<Visit>& visits, int position, int row, double t) {
  if (visits.empty() || visits.back().position != position) visits.push_back({position, row, t});
  visits.back().max_row = std::max(visits.back().max_row, row);
}

// Plays through ModulePlayer for `seconds`, calling jump(t) between blocks.
template <typename Jump>
std::vector<Visit> TraceOpenmpt(intro::ModulePlayer& player, double seconds, Jump jump) {
  constexpr int kRate = 11025;
  std::vector<std::int16_t> block(2 * 256);
  std::vector<Visit> visits;
  for (double t = 0; t < seconds; t += 256.0 / kRate) {
    jump(t);
    const intro::MusicInfo info = player.Info();
    Record(visits, info.position, info.row, t);
    player.Render(kRate, block);
  }
  return visits;
}

template <typename Jump>
std::vector<Visit> TraceXmp(Xmp& xmp, double seconds, Jump jump) {
  std::vector<Visit> visits;
  xmp_frame_info info;
  double t = 0;
  while (t < seconds && xmp_play_frame(xmp.ctx()) == 0) {
    xmp_get_frame_info(xmp.ctx(), &info);
    Record(visits, info.pos, info.row, t);
    t += info.frame_time / 1e6;
    jump(t);
  }
  return visits;
}

std::vector<int> Positions(const std::vector<Visit>& visits) {
  std::vector<int> p;
  for (const Visit& v : visits) p.push_back(v.position);
  return p;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int i = first; i <= last; ++i) r.push_back(i);
  return r;
}

const Visit* Find(const std::vector<Visit>& visits, int position) {
  for (const Visit& v : visits) {
    if (v.position == position) return &v;
  }
  return nullptr;
}

class Soundtrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bytes_ = new std::vector<std::uint8_t>(ReadFile(SOUNDTRACK_MODULE)); }
  static void TearDownTestSuite() { delete bytes_; }
  static const std::vector<std::uint8_t>& bytes() { return *bytes_; }

  // The cue positions of the show in the course of the trace: 10 and 12 into
  // their second halves, 11, 13, 15 and 16 begun.
  static void ExpectCues(const std::vector<Visit>& visits) {
    for (const int p : {10, 12}) {
      const Visit* v = Find(visits, p);
      ASSERT_NE(v, nullptr) << p;
      EXPECT_GT(v->max_row, 32) << p;
    }
    for (const int p : {11, 13, 15, 16}) EXPECT_NE(Find(visits, p), nullptr) << p;
  }

 private:
  static std::vector<std::uint8_t>* bytes_;
};
std::vector<std::uint8_t>* Soundtrack::bytes_ = nullptr;

TEST_F(Soundtrack, BuildWroteTheComposersBytesWhichRepeatExactly) {
  const std::vector<std::uint8_t> composed = compose::SoundtrackBytes();
  EXPECT_EQ(composed, compose::SoundtrackBytes());
  EXPECT_EQ(bytes(), composed);
  EXPECT_LT(composed.size(), 1u << 20);
}

TEST_F(Soundtrack, LoadsCleanlyAndAlikeInBothPlayers) {
  const auto player = OpenPlayer(bytes());
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->Warnings().empty()) << player->Warnings().front();
  EXPECT_EQ(player->OrderCount(), compose::kOrderCount);

  Xmp xmp(bytes());
  ASSERT_TRUE(xmp.ok());
  xmp_module_info mi;
  xmp_get_module_info(xmp.ctx(), &mi);
  EXPECT_EQ(mi.mod->len, player->OrderCount());
  EXPECT_EQ(mi.mod->chn, compose::kChannels);
  EXPECT_EQ(mi.mod->spd, compose::kSpeed);
  EXPECT_EQ(mi.mod->bpm, compose::kTempo);
  EXPECT_NEAR(mi.seq_data[0].duration / 1000.0, player->DurationSeconds(), kRowSeconds);
  // About a minute for the show's stretch, 3 and 8 to 16.
  const double per_pattern = player->DurationSeconds() / player->OrderCount();
  EXPECT_GE(per_pattern, 7.0);
  EXPECT_LE(per_pattern, 8.0);
}

TEST_F(Soundtrack, PlaysEveryPositionInTurnFromOrderZero) {
  const auto player = OpenPlayer(bytes());
  ASSERT_TRUE(player);
  const double seconds = player->DurationSeconds() + 1.0;
  std::vector<int> once_round = Range(0, compose::kOrderCount - 1);
  once_round.push_back(0);  // and round again

  const auto openmpt = TraceOpenmpt(*player, seconds, [](double) {});
  EXPECT_EQ(Positions(openmpt), once_round);
  ExpectCues(openmpt);

  Xmp xmp(bytes());
  ASSERT_TRUE(xmp.ok());
  const auto xmp_trace = TraceXmp(xmp, seconds, [](double) {});
  EXPECT_EQ(Positions(xmp_trace), once_round);
  ExpectCues(xmp_trace);
}

// The jumps of the show: to 3 at once, to 8 with the fifth title word.
TEST_F(Soundtrack, ReachesEveryCueAlongTheShow) {
  constexpr double kFifthWord = 4 * 41 / 70.086;
  constexpr double kShow = kFifthWord + 8.5 * 64 * kRowSeconds;
  std::vector<int> path = {3};
  for (int p = 8; p <= 16; ++p) path.push_back(p);

  const auto player = OpenPlayer(bytes());
  ASSERT_TRUE(player);
  player->SetPosition(3);
  bool jumped = false;
  const auto openmpt = TraceOpenmpt(*player, kShow, [&](double t) {
    if (!jumped && t >= kFifthWord) {
      player->SetPosition(8);
      jumped = true;
    }
  });
  EXPECT_EQ(Positions(openmpt), path);
  ExpectCues(openmpt);

  Xmp xmp(bytes());
  ASSERT_TRUE(xmp.ok());
  xmp_set_position(xmp.ctx(), 3);
  jumped = false;
  const auto xmp_trace = TraceXmp(xmp, kShow, [&](double t) {
    if (!jumped && t >= kFifthWord) {
      xmp_set_position(xmp.ctx(), 8);
      jumped = true;
    }
  });
  EXPECT_EQ(Positions(xmp_trace), path);
  ExpectCues(xmp_trace);
  // Eight patterns from the jump to the end of the show, in both players.
  for (const auto* trace : {&openmpt, &xmp_trace}) {
    ASSERT_NE(Find(*trace, 16), nullptr);
    EXPECT_NEAR(Find(*trace, 16)->at - Find(*trace, 8)->at, 8 * 64 * kRowSeconds, 0.1);
  }
}

// Nothing carries over into a pattern, whether the song plays into it or the
// show jumps there: on its first tick every channel that sounds has a note
// struck on that row (a looped note left from elsewhere would hang on).
TEST_F(Soundtrack, EveryPatternStartsAfreshHoweverItIsEntered) {
  constexpr double kFifthWord = 4 * 41 / 70.086;
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "along the show" : "from order 0");
    Xmp xmp(bytes());
    ASSERT_TRUE(xmp.ok());
    if (show) xmp_set_position(xmp.ctx(), 3);
    xmp_frame_info info;
    int position = -1, entered = 0;
    bool jumped = false;
    for (double t = 0; t < compose::kOrderCount * 64 * kRowSeconds;) {
      ASSERT_EQ(xmp_play_frame(xmp.ctx()), 0);
      xmp_get_frame_info(xmp.ctx(), &info);
      t += info.frame_time / 1e6;
      if (info.pos != position) {
        position = info.pos;
        ++entered;
        for (int ch = 0; ch < compose::kChannels; ++ch) {
          const xmp_channel_info& c = info.channel_info[ch];
          if (c.volume > 0) {
            EXPECT_TRUE(c.event.note > 0 && c.event.note < XMP_KEY_OFF)
                << "position " << position << " channel " << ch;
          }
        }
      }
      if (show && !jumped && t >= kFifthWord) {
        xmp_set_position(xmp.ctx(), 8);
        jumped = true;
      }
    }
    EXPECT_GE(entered, compose::kOrderCount - 4);
  }
}

// What the show plays, as libopenmpt renders it: sound all the way, no
// clipping, no offset.
TEST_F(Soundtrack, SoundsThroughTheShowWithoutClippingOrOffset) {
  constexpr int kRate = 48000;
  constexpr std::size_t kWindow = kRate / 4;
  const auto player = OpenPlayer(bytes());
  ASSERT_TRUE(player);
  player->SetPosition(3);
  std::vector<std::int16_t> pcm(2 * kWindow);
  double sum = 0, count = 0, quietest = 1e9;
  int clipped = 0, windows = 0;
  while (player->Info().position != 16) {
    player->Render(kRate, pcm);
    if (++windows == 9) player->SetPosition(8);  // 2.25 s into the title
    double energy = 0;
    for (const std::int16_t v : pcm) {
      sum += v;
      energy += static_cast<double>(v) * v;
      if (v >= 32767 || v <= -32767) ++clipped;
    }
    count += static_cast<double>(pcm.size());
    quietest = std::min(quietest, std::sqrt(energy / static_cast<double>(pcm.size())));
    ASSERT_LT(windows, 4 * 70) << "order 16 never came";
  }
  EXPECT_EQ(clipped, 0);
  EXPECT_LT(std::abs(sum / count), 0.002 * 32768);
  EXPECT_GT(20 * std::log10(quietest / 32768), -40.0) << "a quarter second near silence";
}

// Power of x at frequency f (Hz), Hann-windowed.
double PowerAt(const std::vector<double>& x, double rate, double f) {
  double re = 0, im = 0;
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / n);
    const double phase = 2 * kPi * f * static_cast<double>(i) / rate;
    re += w * x[i] * std::cos(phase);
    im += w * x[i] * std::sin(phase);
  }
  return re * re + im * im;
}

// One note of one instrument held for three seconds, rendered mono by libopenmpt.
std::vector<double> PlayNote(compose::InstrumentId id, int sounding_pitch, int rate) {
  static const std::vector<compose::Instrument> instruments = compose::MakeInstruments();
  s3m::Module m;
  m.channels = 1;
  for (const auto& i : instruments) m.samples.push_back(i.sample);
  s3m::Pattern p(1);
  const int note = sounding_pitch + 12 * instruments[id - 1u].octave_shift;
  p.rows[0][0] = {s3m::Note(note / 12, note % 12), id, 64, 0, 0};
  m.patterns.push_back(p);
  m.orders = {0};
  const auto player = OpenPlayer(s3m::Write(m));
  if (!player) return {};
  std::vector<std::int16_t> pcm(2 * 3 * static_cast<std::size_t>(rate));
  player->Render(rate, pcm);
  std::vector<double> mono;
  for (std::size_t i = 0; i < pcm.size(); i += 2) mono.push_back(pcm[i] + pcm[i + 1]);
  return mono;
}

double Rms(const std::vector<double>& x, double rate, double from, double to) {
  double e = 0;
  const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
  for (std::size_t i = a; i < b; ++i) e += x[i] * x[i];
  return std::sqrt(e / static_cast<double>(b - a));
}

// The strongest frequency within half a semitone of hz, in cents from hz,
// and its power.
std::pair<double, double> PeakNear(const std::vector<double>& x, double rate, double hz) {
  std::pair<double, double> best = {0, -1};
  for (double cents = -50; cents <= 50; cents += 2) {
    const double p = PowerAt(x, rate, hz * std::pow(2.0, cents / 1200));
    if (p > best.second) best = {cents, p};
  }
  return best;
}

TEST(Instruments, PitchedOnesSoundAtTheirWrittenPitch) {
  constexpr int kRate = 12000;
  struct Case {
    compose::InstrumentId id;
    int pitch;  // sounding, semitones from C0
    double hz;
  };
  const int a = 9;  // A in its octave
  const Case cases[] = {{compose::kBass, 1 * 12 + a, 55.0},     {compose::kBass, 2 * 12 + a, 110.0},
                        {compose::kLead, 4 * 12 + a, 440.0},    {compose::kLead, 5 * 12 + 2, 587.33},
                        {compose::kPadMinor, 3 * 12 + a, 220.0}, {compose::kPadMajor, 2 * 12 + 7, 98.0},
                        {compose::kPluck, 4 * 12 + a, 440.0},   {compose::kBell, 5 * 12 + a, 880.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.hz) + " Hz");
    const std::vector<double> x = PlayNote(c.id, c.pitch, kRate);
    ASSERT_FALSE(x.empty());
    // Long enough to resolve the pads' chorus, a cycle a second either side.
    const std::vector<double> held(x.begin() + kRate / 10, x.end());
    const auto [cents, power] = PeakNear(held, kRate, c.hz);
    EXPECT_LE(std::abs(cents), 12);
    // The fundamental, not a harmonic of a note an octave or a fifth below.
    EXPECT_GT(power, 4 * PeakNear(held, kRate, c.hz / 2).second);
    EXPECT_GT(power, 4 * PeakNear(held, kRate, c.hz * 2 / 3).second);
  }
}

TEST(Instruments, HeldNotesKeepSoundingAndDrumsDieAway) {
  constexpr int kRate = 22050;
  const int middle_c = 48;
  for (const auto id : {compose::kBass, compose::kLead, compose::kPadMinor, compose::kPadMajor,
                        compose::kNoise}) {
    const std::vector<double> x = PlayNote(id, middle_c, kRate);
    ASSERT_FALSE(x.empty());
    EXPECT_GT(Rms(x, kRate, 2.5, 3.0), 0.5 * Rms(x, kRate, 0.2, 0.7)) << int{id};
  }
  for (const auto id : {compose::kKick, compose::kSnare, compose::kClap, compose::kClosedHat,
                        compose::kOpenHat, compose::kCrash, compose::kTom, compose::kPluck}) {
    const std::vector<double> x = PlayNote(id, middle_c, kRate);
    ASSERT_FALSE(x.empty());
    EXPECT_GT(Rms(x, kRate, 0.0, 0.05), 100.0) << int{id};
    EXPECT_EQ(Rms(x, kRate, 1.6, 3.0), 0.0) << int{id};
  }
}

}  // namespace
