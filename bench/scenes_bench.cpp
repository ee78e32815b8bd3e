// scenes_bench.cpp -- one frame of each frame loop, one cloud texture and the
// square passes, each also as a multiple of a plain page copy measured in the
// same run (counter "copies"). The frames present to the null platform.
//   build/bench/intro_bench --benchmark_filter='BM_(PageCopy|PresentCopy|TitleFrame|ObjectFrame|LandscapeFrame|TunnelFrame|CloudTexture|ScatterBatch|SquarePass)' 
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gfx/page.h"
#include "show/state.h"
#include "show/tables.h"
#include "music/music.h"
#include "base/virtual_clock.h"
#include "support/scripted_platform.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

class FixedMusic final : public Music {
 public:
  explicit FixedMusic(std::uint16_t position) : position_(position) {}
  void SetPosition(std::int16_t) override {}
  MusicInfo GetInfo() override { return {position_, 0}; }
  void Stop() override {}

 private:
  std::uint16_t position_;
};

// The show's state with its pages, presenting to nothing.
struct Rig {
  VirtualClock clock;
  ScriptedPlatform platform{clock, TimeOfDay{12, 34, 56, 78}};
  FixedMusic music;
  std::unique_ptr<State> state;

  explicit Rig(std::uint16_t position = 0) : music(position), state(std::make_unique<State>()) {
    State& s = *state;
    s.platform = &platform;
    s.music = &music;
    if (!PrepareState(s)) std::abort();
    s.graphics_mode = true;
    s.RandomState = SeedFromTime(platform.GetTimeOfDay());
    s.WobbleOffset = 123;  // as a complete title leaves it
  }
  State& s() { return *state; }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds per CopyPage between two pages 64 KiB apart (no penalty): the unit
// of the "copies" counters. Timed once per run, the best of 40 rounds.
double CopySeconds() {
  static const double seconds = [] {
    std::vector<std::uint8_t> pages(2 * 65536, 1);
    const std::span<std::uint8_t> from(pages.data(), kPageBytes), to(pages.data() + 65536, kPageBytes);
    double best = 1e9;
    for (int round = 0; round < 40; ++round) {
      const auto start = Clock::now();
      for (int i = 0; i < 500; ++i) {
        CopyPage(from, to);
        benchmark::ClobberMemory();
      }
      best = std::min(best, Seconds(Clock::now() - start) / 500);
    }
    return best;
  }();
  return seconds;
}

// Runs body once per iteration and reports its time in page copies.
template <class Body>
void Measure(benchmark::State& state, Body&& body) {
  CopySeconds();
  const auto start = Clock::now();
  for (auto _ : state) body();
  const double per_iteration = Seconds(Clock::now() - start) / static_cast<double>(state.iterations());
  state.counters["copies"] = per_iteration / CopySeconds();
}

// The unit: one page copied to a page 64 KiB further on.
void BM_PageCopy(benchmark::State& state) {
  std::vector<std::uint8_t> pages(2 * 65536, 1);
  const std::span<std::uint8_t> from(pages.data(), kPageBytes), to(pages.data() + 65536, kPageBytes);
  Measure(state, [&] {
    CopyPage(from, to);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_PageCopy);

// The present's copy, Page1 to the Screen.
void BM_PresentCopy(benchmark::State& state) {
  Rig rig(0);
  State& s = rig.s();
  Measure(state, [&] {
    CopyPage(s.Page1.span(), s.Screen);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_PresentCopy);

void BM_TitleFrame(benchmark::State& state) {
  Rig rig(3);
  State& s = rig.s();
  s.WordCount = 0;
  s.TitleCounter = 200;
  Measure(state, [&] {
    TitleFrame(s);
    if (s.WordCount > 5) s.WordCount = 0;  // keep cycling through the five words
  });
}
BENCHMARK(BM_TitleFrame);

void BM_ObjectFrame(benchmark::State& state) {
  Rig rig(9);
  State& s = rig.s();
  PrepareRotation(s.points, -0.09, 0.08, 0.09);
  BuildWarpedRing(s.points);
  s.FrameCount = 0;
  s.SceneDepth = 10;
  Measure(state, [&] { ObjectFrame(s); });
}
BENCHMARK(BM_ObjectFrame);

void BM_LandscapeFrame(benchmark::State& state) {
  Rig rig(12);
  State& s = rig.s();
  StartLandscape(s);
  Measure(state, [&] { LandscapeFrame(s); });
}
BENCHMARK(BM_LandscapeFrame);

// Argument: the order position, 13 (cloud background) or 15 (plasma).
void BM_TunnelFrame(benchmark::State& state) {
  Rig rig(static_cast<std::uint16_t>(state.range(0)));
  State& s = rig.s();
  SquareScatter(s, 2);
  BuildCloudTexture(s);
  s.WordCount = 6;
  s.FrameCount = 1;
  Measure(state, [&] { TunnelFrame(s); });
}
BENCHMARK(BM_TunnelFrame)->ArgName("order")->Arg(13)->Arg(15);

void BM_CloudTexture(benchmark::State& state) {
  Rig rig;
  State& s = rig.s();
  Measure(state, [&] { BuildCloudTexture(s); });
}
BENCHMARK(BM_CloudTexture)->Unit(benchmark::kMillisecond);

void BM_ScatterBatch(benchmark::State& state) {
  Rig rig;
  State& s = rig.s();
  Measure(state, [&] {
    ScatterBatch(s.Page2.span(), s.RandomState);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_ScatterBatch);

// The second pass: four transitions around two batches.
void BM_SquarePass(benchmark::State& state) {
  Rig rig;
  State& s = rig.s();
  Measure(state, [&] { SquareScatter(s, 2); });
}
BENCHMARK(BM_SquarePass);

}  // namespace
}  // namespace intro
