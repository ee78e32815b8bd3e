// record_bench.cpp -- the cost of `intro --record`.
//   RecordPng/LEVEL/RLE: one 320 x 200 frame of transition stripes encoded as
//     an indexed PNG at a zlib level, with or without the run-length strategy;
//     counter bytes: the file's size.
//   RecordShow/THREADS: the whole show with the generated BUILD/brutku.s3m
//     recorded as the program records it (RunRecordedShow into a record
//     folder), frames, timeline and WAV written to a temporary directory, THREADS PNG
//     encoders (0: the default, hardware threads - 1); counters frames, show_s (the
//     show's length) and x_realtime (show seconds recorded per second).
//   RecordVideo/KIND: `intro --video` (RunRecording) of the whole show, KIND 0
//     .mp4, 1 .mkv, into a temporary directory; counters frames, MB (the
//     file) and x_realtime.
//   RecordExcerpt: `intro --record` of the show's last two seconds (--from
//     1:00 --to 1:02): the minute before is composed without being written;
//     counter x_realtime (show seconds gone through per second).
// Figures are meaningful from a Release build:
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target intro_bench intro
//   build-rel/bench/intro_bench --benchmark_filter='Record'
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "gfx/page.h"
#include "gfx/stripes.h"
#include "main/record_main.h"
#include "run/recorded_show.h"
#include "record/png_writer.h"
#include "record/record_folder.h"
#include "record/recorder.h"
#include "show/random.h"

namespace intro {
namespace {
namespace fs = std::filesystem;

void RecordPng(benchmark::State& state) {
  std::vector<std::uint8_t> page(kPageBytes, 0);
  RandomState random = SeedFromTime(TimeOfDay{12, 34, 56, 78});
  DrawStripes(page, 10, StripeRule::Offset, StripeMode::Store, 0, random);
  BlurPage(page, 320, 63679);
  const RgbPalette palette = ExpandDacPalette(RampPalette());
  PngSettings settings;
  settings.zlib_level = static_cast<int>(state.range(0));
  settings.rle = state.range(1) != 0;
  std::string error;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> png = EncodeIndexedPng(page, 320, 200, palette, settings, error);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordPng)->Args({1, 1})->Args({1, 0})->Args({3, 1})->Args({6, 0})->Unit(benchmark::kMicrosecond);

void RecordShow(benchmark::State& state) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path module = build / "brutku.s3m";
  if (!fs::exists(module)) {
    state.SkipWithError("BUILD/brutku.s3m is not generated");
    return;
  }
  std::int64_t frames = 0;
  double show_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    std::string pattern = (fs::temp_directory_path() / "record_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      state.SkipWithError((pattern + ": cannot make the directory: " + std::strerror(errno)).c_str());
      return;
    }
    const fs::path dir = pattern;
    const auto start = std::chrono::steady_clock::now();
    RecordFolderSettings files;
    files.dir = dir;
    files.threads = static_cast<int>(state.range(0));
    RecordFolder folder(files);
    std::string error;
    if (!folder.Open(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    VirtualClock clock;
    CaptureSettings settings;
    settings.sinks = folder.sinks();
    Recorder recorder(clock, settings);
    if (!recorder.Open(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::ostringstream out, err;
    RecordedShowSetup setup;
    setup.seed = TimeOfDay{12, 34, 56, 78};
    setup.module = module.string();
    setup.out = &out;
    setup.err = &err;
    const CaptureResult result = RunRecordedShow(recorder, setup).result;
    if (result.stop != CaptureStop::ShowEnded) {
      fs::remove_all(dir);
      state.SkipWithError(("the recording failed: " + result.error).c_str());
      return;
    }
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = result.frames;
    show_seconds = clock.Seconds();
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["show_s"] = show_seconds;
  state.counters["x_realtime"] = show_seconds * static_cast<double>(state.iterations()) / wall_seconds;
}
BENCHMARK(RecordShow)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole program's recording path, as `intro --record/--video` runs it.
void RunRecordingBench(benchmark::State& state, const std::string& video_name, bool dir,
                       std::optional<ShowPoint> from, std::optional<ShowPoint> to) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path module = build / "brutku.s3m";
  if (!fs::exists(module)) {
    state.SkipWithError("BUILD/brutku.s3m is not generated");
    return;
  }
  double wall_seconds = 0, bytes = 0;
  for (auto _ : state) {
    std::string pattern = (fs::temp_directory_path() / "record_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      state.SkipWithError((pattern + ": cannot make the directory: " + std::strerror(errno)).c_str());
      return;
    }
    const fs::path top = pattern;
    RecordOptions options;
    if (!video_name.empty()) options.video = (top / video_name).string();
    if (dir) options.dir = (top / "rec").string();
    options.from = from;
    options.to = to;
    options.seed = TimeOfDay{12, 34, 56, 78};
    options.module = module.string();
    const auto start = std::chrono::steady_clock::now();
    const int code = RunRecording(options);
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.video) bytes = static_cast<double>(fs::file_size(*options.video));
    state.PauseTiming();
    fs::remove_all(top);
    state.ResumeTiming();
    if (code != 0) {
      state.SkipWithError("the recording failed (see its message)");
      return;
    }
  }
  const double show_seconds = to ? to->seconds() : 4363 / 70.0;
  state.counters["MB"] = bytes / 1e6;
  state.counters["x_realtime"] = show_seconds * static_cast<double>(state.iterations()) / wall_seconds;
}

void RecordVideo(benchmark::State& state) {
  RunRecordingBench(state, state.range(0) == 0 ? "show.mp4" : "show.mkv", false, {}, {});
}
BENCHMARK(RecordVideo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecordExcerpt(benchmark::State& state) {
  RunRecordingBench(state, "", true, ParseShowPoint("60"), ParseShowPoint("62"));
}
BENCHMARK(RecordExcerpt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace intro
