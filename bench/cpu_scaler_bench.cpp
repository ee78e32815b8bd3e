// cpu_scaler_bench.cpp -- one frame of the CPU scaler into a window-sized
// buffer, per window size and mode. Reports
//   ms_per_frame: milliseconds per ScaleFrame call,
//   core_at_70hz: the share of one core that 70.086 such frames a second take.
// Figures are meaningful from a Release build:
//   build/bench/intro_bench --benchmark_filter='CpuScaler'
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cpu_scaler.h"
#include "platform/crt_look.h"
#include "frame_counters.h"

namespace intro {
namespace {

// A frame of noise through a palette of every colour: the worst case for
// any shortcut over runs of equal pixels.
struct NoiseFrame {
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::array<std::uint32_t, 256> palette{};
  NoiseFrame() {
    std::uint32_t s = 1;
    for (auto& p : screen) {
      s = s * 1103515245u + 12345u;
      p = static_cast<std::uint8_t>(s >> 24);
    }
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i << 16 | (255 - i) << 8 | (i * 7 & 255);
  }
};

void CpuScalerFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto mode = state.range(2) ? ScaleMode::Integer : ScaleMode::Sharp;
  const NoiseFrame frame;
  const auto& [screen, palette] = frame;
  const ScaleLayout layout = MakeScaleLayout(w, h, mode);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto _ : state) {
    if (!ScaleFrame(layout, screen, palette, pixels, w)) state.SkipWithError("ScaleFrame refused");
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
  state.SetLabel(mode == ScaleMode::Sharp ? "sharp" : "integer");
}
BENCHMARK(CpuScalerFrame)
    ->ArgNames({"w", "h", "integer"})
    ->Args({960, 720, 0})
    ->Args({1920, 1440, 0})
    ->Args({1920, 1080, 0})
    ->Args({960, 720, 1})
    ->Args({1920, 1440, 1})
    ->Unit(benchmark::kMicrosecond);

// The CRT look (crt_look.h) into a window-sized buffer: the layout made
// once, then every frame's colours, beam lines and gamma.
void CrtLookFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const NoiseFrame frame;
  const auto& [screen, palette] = frame;
  const CrtLayout layout = MakeCrtLayout(w, h, ScaleMode::Sharp);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  CrtScratch scratch;
  for (auto _ : state) {
    if (!CrtFrame(layout, screen, palette, pixels, w, scratch)) state.SkipWithError("CrtFrame refused");
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
  state.SetLabel("crt");
}
BENCHMARK(CrtLookFrame)
    ->ArgNames({"w", "h"})
    ->Args({1280, 960})
    ->Args({1600, 1200})
    ->Args({1920, 1080})
    ->Args({3200, 2400})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace intro
