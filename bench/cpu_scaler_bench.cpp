// cpu_scaler_bench.cpp -- one frame of the CPU scaler into a window-sized
// buffer, per window size and mode. Reports
//   ms_per_frame: milliseconds per ScaleFrame call,
//   core_at_70hz: the share of one core that 70.086 such frames a second take.
//   CrtLookFrame/W/H: the CRT look on a frame of noise (no two neighbours
//     alike: the worst case);
//   CrtLookShow/SCENE/W/H: the same on the show's own frames, two seconds of
//     them from the start of a scene (3 landscape, 4 tunnel, 5 plasma; the
//     composed song, BUILD/brutku.s3m, seed 12:34:56.78), one a frame in turn.
// Figures are meaningful from a Release build:
//   build/bench/intro_bench --benchmark_filter='CpuScaler|CrtLook'
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "platform/cpu_scaler.h"
#include "platform/crt_look.h"
#include "run/live_music.h"
#include "run/sequence.h"
#include "support/scripted_platform.h"
#include "support/viewer_setup.h"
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

// Frames as the show presents them, with their palettes in the window's
// 0xFFRRGGBB.
struct ShownFrame {
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::array<std::uint32_t, 256> palette{};
};

// The first two seconds of the show from the start of `scene`; empty when
// the song is not generated or the show does not get there.
const std::vector<ShownFrame>& FramesOf(ShowScene scene) {
  static std::map<ShowScene, std::vector<ShownFrame>> kept;
  if (const auto it = kept.find(scene); it != kept.end()) return it->second;
  std::vector<ShownFrame>& frames = kept[scene];
  namespace fs = std::filesystem;
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string module = (build / "brutku.s3m").string();
  if (!fs::exists(module)) return frames;
  constexpr int kFrames = 140;
  VirtualClock clock;
  ScriptedPlatform platform(clock);
  platform.set_quit_after(kFrames);
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& dac,
                              FrameSource) {
    ShownFrame& f = frames.emplace_back();
    std::copy(screen.begin(), screen.end(), f.screen.begin());
    for (std::size_t i = 0; i < 256; ++i)
      f.palette[i] = 0xFF000000u | std::uint32_t{ExpandDacComponent(dac[i][0])} << 16 |
                     std::uint32_t{ExpandDacComponent(dac[i][1])} << 8 | ExpandDacComponent(dac[i][2]);
  });
  std::ostringstream out, err;
  ViewerSettings viewer;
  viewer.start_at = ShowPoint{.scene = scene};
  ShowSetup setup = test::ViewerSetup(platform, TimeOfDay{12, 34, 56, 78}, out, err, viewer);
  setup.start_music = [&](bool held) { return StartLiveMusic(module, false, err, held); };
  if (RunShow(setup) != 0 || frames.size() != kFrames) frames.clear();
  return frames;
}

void CrtLookShow(benchmark::State& state) {
  const auto scene = static_cast<ShowScene>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const std::vector<ShownFrame>& frames = FramesOf(scene);
  if (frames.empty()) return state.SkipWithError("no show frames (is BUILD/brutku.s3m generated?)");
  const CrtLayout layout = MakeCrtLayout(w, h, ScaleMode::Sharp);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  CrtScratch scratch;
  std::size_t next = 0;
  for (auto _ : state) {
    const ShownFrame& f = frames[next];
    next = next + 1 == frames.size() ? 0 : next + 1;
    if (!CrtFrame(layout, f.screen, f.palette, pixels, w, scratch)) state.SkipWithError("CrtFrame refused");
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
  state.SetLabel("crt");
}
BENCHMARK(CrtLookShow)
    ->ArgNames({"scene", "w", "h"})
    ->ArgsProduct({{3, 4, 5}, {1280}, {960}})
    ->Args({3, 960, 720})
    ->Args({3, 1600, 1200})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace intro
