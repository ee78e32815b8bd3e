// viewer_bench.cpp -- what a skip costs: the show run on unseen along the
// virtual clock, the composed song (BUILD/brutku.s3m) rendered silently up to
// it, from the start to the first frame seen.
//   ForwardRun/SECONDS: `--start-at SECONDS` on the null platform with the
//     live song on the silent clock, until the first frame seen: module load,
//     tables, SECONDS of show unseen, one frame. Counter x_realtime: show
//     seconds run per second.
//   ForwardRunTo/SCENE: the same to `--start-at SCENE` (1 title ... 5 plasma).
// Figures are meaningful from a Release build:
//   build/bench/intro_bench --benchmark_filter='ForwardRun'
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "run/live_music.h"
#include "run/sequence.h"
#include "support/scripted_platform.h"
#include "support/viewer_setup.h"

namespace intro {
namespace {
namespace fs = std::filesystem;

void Forward(benchmark::State& state, ShowPoint point) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string module = (build / "brutku.s3m").string();
  if (!fs::exists(module)) {
    state.SkipWithError("BUILD/brutku.s3m is not generated");
    return;
  }
  for (auto _ : state) {
    VirtualClock clock;
    ScriptedPlatform platform(clock);
    platform.set_quit_after(1);  // the first frame seen
    std::ostringstream out, err;
    ViewerSettings viewer;
    viewer.start_at = point;
    ShowSetup setup = test::ViewerSetup(platform, TimeOfDay{12, 34, 56, 78}, out, err, viewer);
    setup.start_music = [&](bool held) { return StartLiveMusic(module, false, err, held); };
    if (RunShow(setup) != 0 || clock.frames != 1) {
      state.SkipWithError("the show did not reach its start point");
      return;
    }
  }
  if (point.scene == ShowScene::None)
    state.counters["x_realtime"] = benchmark::Counter(point.seconds() * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void ForwardRun(benchmark::State& state) {
  Forward(state, ShowPoint{.time = ShowTime{state.range(0), 1}});
}
BENCHMARK(ForwardRun)->Arg(1)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void ForwardRunTo(benchmark::State& state) {
  Forward(state, ShowPoint{.scene = static_cast<ShowScene>(state.range(0))});
}
BENCHMARK(ForwardRunTo)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace intro
