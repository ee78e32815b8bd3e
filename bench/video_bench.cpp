// video_bench.cpp -- the cost of writing the whole show into a video file.
//   VideoShow/KIND/PRESET/THREADS: the show's 4363 frames (62.3 s at 70 fps)
//     and its sound, recorded once by BUILD/intro --record with the generated
//     BUILD/brutku.s3m and held in memory, handed to a VideoWriter as fast as
//     it takes them; KIND 0 is .mp4 at libx264 preset PRESET (0 ultrafast,
//     1 superfast, 2 veryfast, 3 faster: the default, 4 fast) with the
//     default's CRF, tune and options, 1 is .mkv (PRESET unused);
//     THREADS encoder threads, 0 the encoder's choice. Counters: frames, show_s,
//     MB (the file) and x_realtime (show seconds written per second, Open to
//     Close).
//   VideoQuality/SETTING: the same show into an .mp4 under one row of
//     kSettings (preset, CRF, tune, x264 options, size). Counters: MB,
//     encode_s (Open to Close), cpu_s (the CPU seconds of all the encoder's
//     threads in that time: on a loaded machine the steadier figure),
//     x_realtime, PSNR and SSIM in RGB of every 3rd decoded frame (1455 in
//     all; a step prime to the 140-frame key frame interval, so that key
//     frames weigh no more than their share) against the recording's PNG of
//     it scaled by whole pixels (nearest neighbour) to the video's size; the decoded picture is turned into RGB with the matrix and range
//     the file is tagged with, its chroma upsampled bilinearly (as players
//     do). Needs ffmpeg and ffprobe on the PATH for the comparison.
//     bench/video_quality.sh runs the whole table and prints it.
// Figures are meaningful from a Release build:
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build
//   build/bench/intro_bench --benchmark_filter='VideoShow'
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <memory>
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
  fs::path dir;  // the recording: DIR/frames, DIR/audio.wav
  std::vector<Frame> frames;
  std::vector<std::int16_t> audio;  // interleaved stereo, 48 kHz
  std::string error;                // why the show could not be had
};

// Records the show into dir and reads it back: frames/NNNNNN.png, audio.wav.
Show RecordShow(const fs::path& build, const fs::path& dir) {
  Show show;
  show.dir = dir;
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
    ->Args({0, 3, 0})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Writes the show into path; the seconds from Open to Close, or a negative
// number with the reason in error.
// The process's CPU seconds so far, every thread's.
double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double EncodeShow(const Show& show, const fs::path& path, VideoWriter::Kind kind,
                  const VideoTuning& tuning, std::string& error, double* cpu_seconds = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  VideoWriter writer;
  if (writer.Open(path, kind, 70, 1, error, tuning) != VideoWriter::Opened::Ok) return -1;
  std::int64_t sent = 0;  // interleaved samples
  const auto frames = static_cast<std::int64_t>(show.frames.size());
  for (std::int64_t k = 1; k <= frames; ++k) {
    const Frame& f = show.frames[static_cast<std::size_t>(k - 1)];
    writer.WriteFrame(std::span<const std::uint8_t, kScreenBytes>(f.indices.data(), kScreenBytes),
                      f.palette);
    const std::int64_t to = std::min<std::int64_t>(
        2 * std::llround(static_cast<double>(k) * 48000.0 / 70.0),
        static_cast<std::int64_t>(show.audio.size()));
    writer.WriteAudio(std::span<const std::int16_t>(show.audio.data() + sent,
                                                    static_cast<std::size_t>(to - sent)));
    sent = to;
  }
  if (!writer.Close(error)) return -1;
  if (cpu_seconds) *cpu_seconds = CpuSeconds() - cpu_start;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole of a command's standard output (and its standard error, 2>&1 in
// command), or empty.
std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

// The number after the last `key` in text, or NaN.
double LastNumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

struct Quality {
  double psnr = std::nan(""), ssim = std::nan("");
  std::string error;
};

// PSNR and SSIM in RGB of every 3rd frame of video against the frames of the
// recording, both as 8-bit planar RGB at the video's size.
Quality Compare(const fs::path& video, const fs::path& frames, int width, int height) {
  Quality q;
  // The matrix and range the file says it has.
  const std::string tags = Output("ffprobe -v error -select_streams v:0 -show_entries "
                                  "stream=color_space,color_range -of default=nw=1 '" +
                                  video.string() + "'");
  const auto tag = [&](const std::string& key) {
    const std::size_t at = tags.find(key + "=");
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + key.size() + 1;
    return tags.substr(from, tags.find('\n', from) - from);
  };
  std::string matrix = tag("color_space"), range = tag("color_range");
  if (matrix.empty() || range.empty()) {
    q.error = video.string() + ": ffprobe gave no colour tags";
    return q;
  }
  if (matrix == "smpte170m" || matrix == "bt470bg") matrix = "bt601";
  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  const std::string graph =
      "[0:v]select='not(mod(n\\,3))',scale=in_color_matrix=" + matrix + ":in_range=" + range +
      ":flags=bilinear+accurate_rnd+full_chroma_int,format=gbrp,split[d1][d2];"
      "[1:v]select='not(mod(n\\,3))',scale=" + size +
      ":flags=neighbor,format=gbrp,split[r1][r2];[d1][r1]psnr[p];[d2][r2]ssim[s];[p][s]hstack";
  const std::string out = Output("ffmpeg -nostdin -hide_banner -i '" + video.string() +
                                 "' -framerate 70 -i '" + frames.string() +
                                 "/%06d.png' -filter_complex \"" + graph +
                                 "\" -f null - 2>&1");
  q.psnr = LastNumberAfter(out, "average:");
  q.ssim = LastNumberAfter(out, "All:");
  if (std::isnan(q.psnr) || std::isnan(q.ssim)) q.error = "ffmpeg gave no PSNR or SSIM: " + out.substr(out.size() > 300 ? out.size() - 300 : 0);
  return q;
}

// The settings compared; row 0 is the writer's default (kDefaultCrf,
// kDefaultPreset, kDefaultTune, kDefaultX264Params).
struct Setting {
  const char* preset;
  int crf;
  const char* tune;    // "" for none
  const char* params;  // over the preset
  VideoSize size = VideoSize::k1600x1200;
};

const Setting kSettings[] = {
    {"faster", 13, "psnr", "no-deblock=1:rc-lookahead=10"},  // the default
    {"superfast", 16, "", "mbtree=1:rc-lookahead=10"},       // until now
    {"superfast", 16, "psnr", "mbtree=1:rc-lookahead=10"},
    {"superfast", 16, "", "mbtree=1:rc-lookahead=10:no-deblock=1"},
    {"superfast", 16, "psnr", "mbtree=1:rc-lookahead=10:no-deblock=1"},
    {"superfast", 19, "psnr", "mbtree=1:rc-lookahead=10:no-deblock=1"},
    {"superfast", 16, "psnr", "mbtree=1:rc-lookahead=10:no-deblock=1:bframes=3"},
    {"veryfast", 16, "psnr", "no-deblock=1"},
    {"faster", 16, "animation", ""},
    {"faster", 14, "psnr", "no-deblock=1"},
    {"faster", 15, "psnr", "no-deblock=1"},
    {"faster", 16, "psnr", "no-deblock=1"},
    {"faster", 18, "psnr", "no-deblock=1"},
    {"fast", 16, "psnr", "no-deblock=1"},
    {"medium", 16, "psnr", "no-deblock=1"},
    {"faster", 13, "psnr", "no-deblock=1:rc-lookahead=10", VideoSize::k3200x2400},
};

// The show recorded once for every row, and removed when the benchmarks end.
const Show& RecordedShow(const fs::path& build, std::string& error) {
  struct Recorded {
    Show show;
    fs::path dir;
    ~Recorded() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  };
  static Recorded recorded;
  if (recorded.dir.empty() && recorded.show.error.empty()) {
    std::string pattern = (fs::temp_directory_path() / "video_quality_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      recorded.show.error = pattern + ": cannot make the directory: " + std::strerror(errno);
    } else {
      recorded.dir = pattern;
      recorded.show = RecordShow(build, recorded.dir / "rec");
    }
  }
  error = recorded.show.error;
  return recorded.show;
}

void VideoQuality(benchmark::State& state) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  if (!fs::exists(build / "brutku.s3m") || !fs::exists(build / "intro")) {
    state.SkipWithError("BUILD/intro or BUILD/brutku.s3m is not built");
    return;
  }
  std::string error;
  const Show& show = RecordedShow(build, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const Setting& s = kSettings[state.range(0)];
  VideoTuning tuning;
  tuning.x264_preset = s.preset;
  tuning.crf = s.crf;
  tuning.x264_tune = s.tune;
  tuning.x264_params = s.params;
  tuning.size = s.size;
  const bool big = s.size == VideoSize::k3200x2400;
  state.SetLabel(std::string(s.preset) + " crf " + std::to_string(s.crf) +
                 (*s.tune ? std::string(" tune ") + s.tune : std::string()) +
                 (*s.params ? std::string(" ") + s.params : std::string()) +
                 (big ? " 3200x2400" : " 1600x1200"));
  const fs::path path = show.dir.parent_path() / "quality.mp4";
  double seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    fs::remove(path);
    seconds = EncodeShow(show, path, VideoWriter::Kind::Mp4, tuning, error, &cpu_seconds);
    if (seconds < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const Quality q = Compare(path, show.dir / "frames", big ? 3200 : 1600, big ? 2400 : 1200);
  if (!q.error.empty()) {
    state.SkipWithError(q.error.c_str());
    return;
  }
  const double show_seconds = static_cast<double>(show.frames.size()) / 70.0;
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.counters["encode_s"] = seconds;
  state.counters["cpu_s"] = cpu_seconds;
  state.counters["x_realtime"] = show_seconds / seconds;
  state.counters["PSNR"] = q.psnr;
  state.counters["SSIM"] = q.ssim;
  fs::remove(path);
}
BENCHMARK(VideoQuality)
    ->ArgName("setting")
    ->DenseRange(0, static_cast<int>(std::size(kSettings)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace intro
