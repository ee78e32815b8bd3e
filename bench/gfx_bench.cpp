// gfx_bench.cpp -- the per-frame graphics operations. Every benchmark reports
//   ns_per_px: nanoseconds per pixel it writes (per point for the transforms),
//   x_copy:    its time per call over that of one CopyPage of 64000 bytes,
//              as GfxCopyPage measured it earlier in the same run.
// Figures are meaningful from a Release build:
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target intro_bench
//   build-rel/bench/intro_bench --benchmark_filter='Gfx'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/page.h"
#include "gfx/ring.h"
#include "gfx/stripes.h"
#include "gfx/triangle.h"
#include "show/state.h"
#include "support/scripted_platform.h"
#include "base/virtual_clock.h"
#include "scenes/scene_steps.h"

namespace intro {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds per CopyPage as GfxCopyPage last measured it, or 0 if it has not run
// (a --benchmark_filter without it): then MeasuredCopySeconds stands in.
double copy_page_seconds = 0;

// The median time of one CopyPage, from 21 batches of 2000 copies.
double MeasuredCopySeconds() {
  static const double seconds = [] {
    std::vector<std::uint8_t> source(kPageBytes, 7), destination(kPageBytes, 0);
    std::array<double, 21> batches{};
    for (double& t : batches) {
      const auto start = Clock::now();
      for (int i = 0; i < 2000; ++i) {
        CopyPage(source, destination);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
      }
      t = std::chrono::duration<double>(Clock::now() - start).count() / 2000;
    }
    std::nth_element(batches.begin(), batches.begin() + 10, batches.end());
    return batches[10];
  }();
  return seconds;
}

double CopySeconds() { return copy_page_seconds > 0 ? copy_page_seconds : MeasuredCopySeconds(); }

// Seconds per iteration of the loop that began at `start`, timed here rather
// than by the library so that the counters are plain numbers.
double SecondsPerIteration(const benchmark::State& state, Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count() /
         static_cast<double>(state.iterations());
}

// Call right after the timing loop that began at `start`.
void Report(benchmark::State& state, Clock::time_point start, double pixels_per_call,
            const char* per = "ns_per_px") {
  const double seconds = SecondsPerIteration(state, start);
  state.counters[per] = seconds * 1e9 / pixels_per_call;
  state.counters["x_copy"] = seconds / CopySeconds();
}

std::vector<std::uint8_t> NoisyPage(std::size_t bytes) {
  std::vector<std::uint8_t> page(bytes);
  std::uint32_t lcg = 1;
  for (auto& b : page) b = static_cast<std::uint8_t>((lcg = lcg * 134775813u + 1u) >> 24);
  return page;
}

void GfxCopyPage(benchmark::State& state) {
  const auto source = NoisyPage(kPageBytes);
  std::vector<std::uint8_t> destination(kPageBytes, 0);
  const auto start = Clock::now();
  for (auto _ : state) {
    CopyPage(source, destination);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  copy_page_seconds = SecondsPerIteration(state, start);
  Report(state, start, kPageBytes);
}

// The four stripe variants: target size, first column, rule, mode, start value.
struct StripeVariant {
  std::size_t bytes;
  int first_column;
  StripeRule rule;
  StripeMode mode;
  std::int16_t start;
  int blur_first, blur_last;
};
constexpr StripeVariant kScreen{kPageBytes, 10, StripeRule::Offset, StripeMode::Store, 0, 320, 63679};
constexpr StripeVariant kTitle{kPage2Bytes, 10, StripeRule::Offset, StripeMode::Add, 0, 320, 63679};
constexpr StripeVariant kObject{kPageBytes, 0, StripeRule::Raw, StripeMode::Store, 123, 0, 63999};
constexpr StripeVariant kLandscape{kPageBytes, 10, StripeRule::Raw, StripeMode::Add, 123, 0, 63999};

void GfxStripes(benchmark::State& state, StripeVariant v) {
  auto page = NoisyPage(v.bytes);
  RandomState random{0x1234, 0x5678};
  const auto start = Clock::now();
  for (auto _ : state) {
    DrawStripes(page, v.first_column, v.rule, v.mode, v.start, random);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  Report(state, start, 200.0 * (320 - 2 * v.first_column));
}

void GfxBlur(benchmark::State& state, StripeVariant v) {
  auto page = NoisyPage(v.bytes);
  const auto start = Clock::now();
  for (auto _ : state) {
    BlurPage(page, v.blur_first, v.blur_last);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  Report(state, start, v.blur_last - v.blur_first + 1);
}

void GfxScreenTransition(benchmark::State& state) {
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  auto s = std::make_unique<State>();
  s->platform = &platform;
  s->RandomState = {0x1234, 0x5678};
  const auto start = Clock::now();
  for (auto _ : state) {
    ScreenTransition(*s);
    benchmark::DoNotOptimize(s->Screen.data());
  }
  Report(state, start, 60000 + 63360);  // stripes, then the blur of rows 1 to 198
}

// The object scene's perspective projection at depth 0.
void ProjectWarpedRing(PointTables& p) {
  for (int j = 1; j <= p.PointCount; ++j) ProjectWarpedPoint(p, j, 0);
}

// The warped ring of the object scene, turned as it is each frame.
void PrepareWarpedRing(PointTables& p) {
  PrepareRotation(p, -0.09, 0.08, 0.09);
  BuildWarpedRing(p);
}

PointTables LandscapeRing() {
  PointTables p;
  PrepareRotation(p, 0.1, 0.1, 0.1);
  BuildRing(p);
  RotatePoints(p);
  ProjectPoints(p, 500);  // at rest: depth 0
  return p;
}

PointTables WarpedRing() {
  PointTables p;
  PrepareWarpedRing(p);
  RotatePoints(p);
  ProjectWarpedRing(p);
  return p;
}

// Pixels the triangles write, each drawn alone into a cleared page.
template <std::size_t N>
double CoveredPixels(const PointTables& p, const std::array<std::array<int, 3>, N>& triangles) {
  double covered = 0;
  std::vector<std::uint8_t> page(kPageBytes);
  for (const auto& t : triangles) {
    std::fill(page.begin(), page.end(), 0);
    FillTriangle(page, p, t[0], t[1], t[2]);
    covered += static_cast<double>(kPageBytes - std::count(page.begin(), page.end(), 0));
  }
  return covered;
}

template <std::size_t N>
void GfxTriangles(benchmark::State& state, const PointTables& p,
                  const std::array<std::array<int, 3>, N>& triangles) {
  const double pixels = CoveredPixels(p, triangles);
  std::vector<std::uint8_t> page(kPageBytes, 0);
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const auto& t : triangles) FillTriangle(page, p, t[0], t[1], t[2]);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  Report(state, start, pixels);
  state.counters["pixels"] = pixels;
}

void GfxRingTriangles(benchmark::State& state) { GfxTriangles(state, LandscapeRing(), kRingTriangles); }
void GfxWarpedRingTriangles(benchmark::State& state) {
  GfxTriangles(state, WarpedRing(), kWarpedRingTriangles);
}

void GfxRingTransform(benchmark::State& state) {
  PointTables p;
  PrepareRotation(p, 0.1, 0.1, 0.1);
  BuildRing(p);
  const auto start = Clock::now();
  for (auto _ : state) {
    RotatePoints(p);
    ProjectPoints(p, 500);
    benchmark::DoNotOptimize(p.ScreenX.data());
    benchmark::ClobberMemory();
  }
  Report(state, start, p.PointCount, "ns_per_point");
}

void GfxWarpedRingTransform(benchmark::State& state) {
  PointTables p;
  PrepareWarpedRing(p);
  const auto start = Clock::now();
  for (auto _ : state) {
    RotatePoints(p);
    ProjectWarpedRing(p);
    benchmark::DoNotOptimize(p.ScreenX.data());
    benchmark::ClobberMemory();
  }
  Report(state, start, p.PointCount, "ns_per_point");
}

BENCHMARK(GfxCopyPage)->UseRealTime();
BENCHMARK_CAPTURE(GfxStripes, Screen, kScreen)->UseRealTime();
BENCHMARK_CAPTURE(GfxStripes, Title, kTitle)->UseRealTime();
BENCHMARK_CAPTURE(GfxStripes, Object, kObject)->UseRealTime();
BENCHMARK_CAPTURE(GfxStripes, Landscape, kLandscape)->UseRealTime();
BENCHMARK_CAPTURE(GfxBlur, Screen, kScreen)->UseRealTime();
BENCHMARK_CAPTURE(GfxBlur, Title, kTitle)->UseRealTime();
BENCHMARK_CAPTURE(GfxBlur, Object, kObject)->UseRealTime();
BENCHMARK_CAPTURE(GfxBlur, Landscape, kLandscape)->UseRealTime();
BENCHMARK(GfxScreenTransition)->UseRealTime();
BENCHMARK(GfxRingTriangles)->UseRealTime();
BENCHMARK(GfxWarpedRingTriangles)->UseRealTime();
BENCHMARK(GfxRingTransform)->UseRealTime();
BENCHMARK(GfxWarpedRingTransform)->UseRealTime();

}  // namespace
}  // namespace intro
