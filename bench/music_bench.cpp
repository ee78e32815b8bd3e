// The music layer's costs: a position query (twice a frame in the scenes) on
// the silent clock and on a device, and the CPU time to render one second of
// a busy eight-channel song.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/live_music.h"
#include "music/module_player.h"
#include "s3m/s3m_writer.h"

namespace {

// Eight channels, a note on every channel every other row, two samples.
std::vector<std::uint8_t> BusySong() {
  s3m::Module m;
  m.channels = 8;
  m.orders = {0, 1, 2, 3};
  for (int p = 0; p < 4; ++p) {
    s3m::Pattern pattern(m.channels);
    for (int r = 0; r < 64; r += 2) {
      for (int ch = 0; ch < m.channels; ++ch) {
        s3m::Cell& c = pattern.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(ch)];
        // Pitch varies with channel, row and pattern: channel 1 at row 2 of pattern 0 gets 3 + 1 =
        // 4 and (2 + 5 + 0) % 12 = 7.
        c.note = s3m::Note(3 + ch % 3, (r + ch * 5 + p) % 12);
        // Instrument numbers count from 1, so even channels play the first sample pushed below and
        // odd channels the second.
        c.instrument = static_cast<std::uint8_t>(1 + ch % 2);
        c.volume = 32;
      }
    }
    m.patterns.push_back(pattern);
  }
  for (int k = 0; k < 2; ++k) {
    s3m::Sample s;
    // Only the second sample is sixteen-bit, so the song mixes both sample widths.
    s.sixteen_bit = k == 1;
    for (int i = 0; i < 2000; ++i) {
      const double t = i / 2000.0;
      // Both sines make whole numbers of cycles, 8 and 21, in the 2000 values, so the loop joins
      // without a jump. Their sum stays within 16000 and fits the cast.
      s.data.push_back(static_cast<std::int16_t>(std::lround(
          12000.0 * std::sin(2 * 3.14159265358979 * 8 * t) + 4000.0 * std::sin(2 * 3.14159265358979 * 21 * t))));
    }
    s.loop = true;
    s.loop_end = 2000;
    m.samples.push_back(s);
  }
  return s3m::Write(m);
}

// The song as a file for StartMusic, removed when the benchmarks end.
struct SongOnDisk {
  // The process id keeps two runs at the same time from sharing a file.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("intro-music-bench-" + std::to_string(::getpid()) + ".s3m");
  SongOnDisk() {
    const auto bytes = BusySong();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the test after it also catches a write that fails only then.
    out.close();
    if (!out) {
      std::fprintf(stderr, "music_bench: %s: cannot write the song\n", path.string().c_str());
      std::abort();
    }
  }
  ~SongOnDisk() { std::filesystem::remove(path); }
};

std::string SongFile() {
  // Written on the first call and shared by the later ones; the static's destructor deletes the
  // file at normal exit.
  static const SongOnDisk song;
  return song.path.string();
}

void GetInfo(benchmark::State& state, bool sound) {
  // Has to come before the music starts, since SDL reads the variable when it picks an audio
  // driver. The dummy driver needs no sound hardware.
  if (sound) setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ostringstream messages;
  intro::MusicStart start = intro::StartLiveMusic(SongFile(), sound, messages);
  if (!start.music) {
    state.SkipWithError(start.error.c_str());
    return;
  }
  // Starting and stopping stay outside the loop, so only the query is timed.
  for (auto _ : state) benchmark::DoNotOptimize(start.music->GetInfo());
  start.music->Stop();
  unsetenv("SDL_AUDIODRIVER");
}

void BM_GetInfoSilentClock(benchmark::State& state) { GetInfo(state, false); }
BENCHMARK(BM_GetInfoSilentClock);

void BM_GetInfoDummyDevice(benchmark::State& state) { GetInfo(state, true); }
BENCHMARK(BM_GetInfoDummyDevice);

void BM_RenderOneSecond(benchmark::State& state) {
  std::string error;
  const auto player = intro::ModulePlayer::Open(BusySong(), error);
  if (!player) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Two values for each of 48000 stereo frames: one second at the rate given to Render.
  std::vector<std::int16_t> buffer(2 * 48000);
  for (auto _ : state) {
    player->Render(48000, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  // One iteration renders one second of song, so iterations per second is the multiple of real
  // time: 5 ms each would give 200.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
