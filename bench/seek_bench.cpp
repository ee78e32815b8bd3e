// seek_bench.cpp -- what seeking costs with the index of a run, on the
// composed song (BUILD/brutku.s3m), seed 12:34:56.78.
//   SeekIndexMake: the run that makes the index (on its own thread in the
//     program, beside the show): the whole show unseen with the song kept.
//     Counters: snapshots, snapshot_MB (the distinct pages of the copies
//     and the song's answers), song_MB (the kept song).
//   SeekKeys: 50 seeks by key (Right half the time, Left, PageDown, Home,
//     drawn at random, 8 frames apart) in one live run on the null platform
//     with the live song on the silent clock; the time from the present
//     after which the key is taken to the present of the frame it lands on.
//     A Right past the end ends a run; runs follow until 50 seeks are
//     timed. Counters: fallbacks, median_ms, worst_ms. /beside:0 with the
//     index made before; /beside:1 with the index made beside the show as
//     the program makes it (a seek may wait for it), the key every 8th
//     frame of a show that plays on the virtual clock as fast as it can.
//   SeekStartAt: 50 runs of `--start-at T` for random T in the show, from
//     RunShow's start to the first frame presented (module load, tables,
//     the copy put back, the run on). Counters: median_ms, worst_ms.
//     /beside as above (the start waits for the index to T).
//   SeekChain: PageDown at the first frame and then at the first frame of
//     every scene it leads to, to the end, with the index made beside the
//     show: what a seek far ahead of the index costs. Counters: median_ms,
//     worst_ms.
// Figures are meaningful from a Release build:
//   build/bench/intro_bench --benchmark_filter='Seek'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "base/timing.h"
#include "run/live_music.h"
#include "run/sequence.h"
#include "music/recorded_music.h"
#include "support/scripted_platform.h"

namespace intro {
namespace {
namespace fs = std::filesystem;

constexpr TimeOfDay kSeed{12, 34, 56, 78};

std::string Module() {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  return (build / "brutku.s3m").string();
}

std::function<MusicStart(const VirtualClock&, KeptSong&)> KeptMusic(const std::string& path) {
  return [path](const VirtualClock& clock, KeptSong& keep) {
    static SilentSink sink;
    return StartRecordedMusic(path, clock, sink, &keep);
  };
}

// The show of kSeed played on platform with viewer's keys and options, its
// seeks landing from index, the song the module at path, its console lines
// into out and err.
// index null: made beside the show.
ShowSetup LiveSetup(Platform& platform, std::ostream& out, std::ostream& err, const ViewerSettings& viewer,
                    const std::shared_ptr<const SeekIndex>& index, const std::string& module) {
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = kSeed;
  setup.out = &out;
  setup.err = &err;
  setup.viewer = &viewer;
  setup.seek_index = index;
  if (!index) setup.start_kept_music = KeptMusic(module);
  setup.start_music = [module, &err](bool held) { return StartLiveMusic(module, false, err, held); };
  return setup;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Figures(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
}

void SeekIndexMake(benchmark::State& state) {
  const std::string module = Module();
  if (!fs::exists(module)) return state.SkipWithError("BUILD/brutku.s3m is not generated");
  SeekIndex index;
  for (auto _ : state) {
    if (!MakeSeekIndex(KeptMusic(module), kSeed, DefaultPageAllocator, nullptr, index))
      return state.SkipWithError("no index");
  }
  state.counters["snapshots"] = static_cast<double>(index.snapshots.size());
  state.counters["snapshot_MB"] = static_cast<double>(index.SnapshotBytes()) / 1e6;
  state.counters["song_MB"] = static_cast<double>(index.song.bytes()) / 1e6;
}
BENCHMARK(SeekIndexMake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::shared_ptr<const SeekIndex> MadeIndex(const std::string& module) {
  auto index = std::make_shared<SeekIndex>();
  if (!MakeSeekIndex(KeptMusic(module), kSeed, DefaultPageAllocator, nullptr, *index)) return nullptr;
  return index;
}

void SeekKeys(benchmark::State& state) {
  const std::string module = Module();
  if (!fs::exists(module)) return state.SkipWithError("BUILD/brutku.s3m is not generated");
  const std::shared_ptr<const SeekIndex> index = state.range(0) ? nullptr : MadeIndex(module);
  std::vector<double> all;
  int fallbacks = 0;
  std::mt19937 random(7);
  for (auto _ : state) {
    // Runs until 50 seeks are timed: a Right past the end ends a run.
    std::vector<double> ms;
    while (ms.size() < 50) {
      VirtualClock clock;
      ScriptedPlatform platform(clock);
      // A key given once k frames are seen is taken right after the k-th
      // present; the frame it lands on is the next present.
      std::vector<std::chrono::steady_clock::time_point> presents;
      platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes>, const DacPalette&, FrameSource) {
        presents.push_back(std::chrono::steady_clock::now());
      });
      const ViewerKey choice[] = {ViewerKey::Forward, ViewerKey::Back, ViewerKey::NextScene,
                                  ViewerKey::Restart};
      std::vector<ScriptedPlatform::ScriptedKey> keys;
      for (int i = 0; i < 50; ++i) {
        // Right most often, so that the targets spread over the whole show.
        const unsigned pick = random() % 10;
        keys.push_back({8 * (i + 1), 0, choice[pick < 5 ? 0 : pick < 7 ? 1 : pick < 9 ? 2 : 3]});
      }
      platform.set_keys(keys);
      platform.set_quit_after(8 * 51);
      std::ostringstream out, err;
      ViewerSettings viewer;
      ShowSetup setup = LiveSetup(platform, out, err, viewer, index, module);
      ShowSetup::SeekCounts counts;
      setup.seek_counts = &counts;
      RunShow(setup);
      fallbacks += counts.fallbacks;
      for (std::size_t k = 8; k < presents.size() && ms.size() < 50; k += 8)
        ms.push_back(1000 * Seconds(presents[k] - presents[k - 1]));
    }
    all.insert(all.end(), ms.begin(), ms.end());
  }
  state.counters["fallbacks"] = fallbacks;
  Figures(state, all);
}
BENCHMARK(SeekKeys)->ArgName("beside")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void SeekStartAt(benchmark::State& state) {
  const std::string module = Module();
  if (!fs::exists(module)) return state.SkipWithError("BUILD/brutku.s3m is not generated");
  const std::shared_ptr<const SeekIndex> made = MadeIndex(module);
  const std::shared_ptr<const SeekIndex> index = state.range(0) ? nullptr : made;
  const std::int64_t last = made->frames - 1;
  std::mt19937 random(11);
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      const std::int64_t frame = 1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(last));
      VirtualClock clock;
      ScriptedPlatform platform(clock);
      platform.set_quit_after(1);
      std::ostringstream out, err;
      ViewerSettings viewer;
      viewer.start_at = ShowPoint{ShowScene::None,
                                  ShowTime{VirtualClock{kRecordFps, frame}.SampleAt(kAudioRate) + 1, kAudioRate}};
      ShowSetup setup = LiveSetup(platform, out, err, viewer, index, module);
      const auto start = std::chrono::steady_clock::now();
      RunShow(setup);
      ms.push_back(1000 * Seconds(std::chrono::steady_clock::now() - start));
    }
  }
  Figures(state, ms);
}
BENCHMARK(SeekStartAt)->ArgName("beside")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void SeekChain(benchmark::State& state) {
  const std::string module = Module();
  if (!fs::exists(module)) return state.SkipWithError("BUILD/brutku.s3m is not generated");
  std::vector<double> ms;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      VirtualClock clock;
      ScriptedPlatform platform(clock);
      std::vector<std::chrono::steady_clock::time_point> presents;
      platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes>, const DacPalette&, FrameSource) {
        presents.push_back(std::chrono::steady_clock::now());
      });
      // PageDown after the first frame and after each landing (the title,
      // the ring, the landscape, the tunnel, the plasma, the end).
      std::vector<ScriptedPlatform::ScriptedKey> keys;
      for (int i = 0; i < 6; ++i) keys.push_back({i + 1, 0, ViewerKey::NextScene});
      platform.set_keys(keys);
      platform.set_quit_after(8);
      std::ostringstream out, err;
      ViewerSettings viewer;
      RunShow(LiveSetup(platform, out, err, viewer, nullptr, module));
      for (std::size_t k = 1; k < presents.size() && k <= keys.size(); ++k)
        ms.push_back(1000 * Seconds(presents[k] - presents[k - 1]));
    }
  }
  Figures(state, ms);
}
BENCHMARK(SeekChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace intro
