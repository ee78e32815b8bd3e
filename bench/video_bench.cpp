// video_bench.cpp -- the cost of writing the whole show into a video file.
//   VideoShow/KIND/PRESET/THREADS: the show's 4363 frames (62.3 s at 70 fps)
//     and its sound, recorded once by BUILD/intro --record with the generated
//     BUILD/brutku.s3m and held in memory, handed to a VideoWriter as fast as
//     it takes them; KIND 0 is .mp4 at libx264 preset PRESET (0 ultrafast,
//     1 superfast: the default, 2 veryfast, 3 faster, 4 fast), 1 is .mkv
//     (PRESET unused);
//     THREADS encoder threads, 0 the encoder's choice. Counters: frames, show_s,
//     MB (the file) and x_realtime (show seconds written per second, Open to
//     Close).
// Figures are meaningful from a Release build:
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build
//   build/bench/intro_bench --benchmark_filter='VideoShow'
#include <benchmark/benchmark.h>
#include <png.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/video_writer.h"

namespace intro {
namespace {
namespace fs = std::filesystem;

constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast"};

struct Frame {
  std::vector<std::uint8_t> indices;
  RgbPalette palette;
};

struct Show {
  std::vector<Frame> frames;
  std::vector<std::int16_t> audio;  // interleaved stereo, 48 kHz
  std::string error;                // why the show could not be had
};

// Records the show into dir and reads it back: frames/NNNNNN.png, audio.wav.
Show RecordShow(const fs::path& build, const fs::path& dir) {
  Show show;
  const std::string command = (build / "intro").string() + " --record " + dir.string() +
                              " --seed 12:34:56.78 --module " + (build / "brutku.s3m").string() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    show.error = command + ": failed";
    return show;
  }
  for (int k = 1;; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", k);
    const fs::path path = dir / "frames" / name;
    if (!fs::exists(path)) break;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> colours(256 * 3);
    Frame frame;
    frame.indices.resize(kScreenBytes);
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      show.error = path.string() + ": " + image.message;
      return show;
    }
    image.format = PNG_FORMAT_RGB_COLORMAP;
    if (image.width != kWidth || image.height != kHeight ||
        !png_image_finish_read(&image, nullptr, frame.indices.data(), kWidth, colours.data())) {
      show.error = path.string() + ": not a 320 x 200 indexed picture";
      png_image_free(&image);
      return show;
    }
    for (int i = 0; i < 256; ++i)
      frame.palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    show.frames.push_back(std::move(frame));
  }
  std::ifstream wav(dir / "audio.wav", std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(wav), {}};
  if (bytes.size() < 44 || show.frames.empty()) {
    show.error = dir.string() + ": no recording";
    return show;
  }
  show.audio.resize((bytes.size() - 44) / 2);
  std::memcpy(show.audio.data(), bytes.data() + 44, show.audio.size() * 2);
  return show;
}

void VideoShow(benchmark::State& state) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  if (!fs::exists(build / "brutku.s3m") || !fs::exists(build / "intro")) {
    state.SkipWithError("BUILD/intro or BUILD/brutku.s3m is not built");
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "video_bench_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError((pattern + ": cannot make the directory: " + std::strerror(errno)).c_str());
    return;
  }
  const fs::path dir = pattern;
  const Show show = RecordShow(build, dir / "rec");
  if (!show.error.empty()) {
    fs::remove_all(dir);
    state.SkipWithError(show.error.c_str());
    return;
  }

  const bool mp4 = state.range(0) == 0;
  VideoTuning tuning;
  tuning.x264_preset = kPresets[state.range(1)];
  tuning.threads = static_cast<int>(state.range(2));
  const fs::path path = dir / (mp4 ? "show.mp4" : "show.mkv");
  const auto frames = static_cast<std::int64_t>(show.frames.size());
  double wall_seconds = 0, megabytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    VideoWriter writer;
    std::string error;
    if (writer.Open(path, mp4 ? VideoWriter::Kind::Mp4 : VideoWriter::Kind::Mkv, 70, 1, error,
                    tuning) != VideoWriter::Opened::Ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::int64_t sent = 0;  // interleaved samples
    for (std::int64_t k = 1; k <= frames; ++k) {
      const Frame& f = show.frames[static_cast<std::size_t>(k - 1)];
      writer.WriteFrame(std::span<const std::uint8_t, kScreenBytes>(f.indices.data(), kScreenBytes),
                        f.palette);
      const std::int64_t to = std::min<std::int64_t>(2 * std::llround(static_cast<double>(k) * 48000.0 / 70.0),
                                                     static_cast<std::int64_t>(show.audio.size()));
      writer.WriteAudio(std::span<const std::int16_t>(show.audio.data() + sent, static_cast<std::size_t>(to - sent)));
      sent = to;
    }
    if (!writer.Close(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
  }
  fs::remove_all(dir);
  const double show_seconds = static_cast<double>(frames) / 70.0;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["show_s"] = show_seconds;
  state.counters["MB"] = megabytes;
  state.counters["x_realtime"] = show_seconds * static_cast<double>(state.iterations()) / wall_seconds;
}
BENCHMARK(VideoShow)
    ->ArgNames({"kind", "preset", "threads"})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace intro
