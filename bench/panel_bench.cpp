// panel_bench.cpp -- what the information panel adds to a frame on the CPU
// path at 960 x 720: the song's details (libopenmpt: speed, tempo, levels,
// the pattern's cells), the frame's checksum, the lines, their drawing with
// the font, and the blend into the window's pixels. Beside it, the frame
// the CPU scaler draws anyway (CpuScalerFrame/960/720). Reports
//   ms_per_frame: milliseconds per frame,
//   core_at_70hz: the share of one core that 70.086 such frames a second take.
//   build/bench/intro_bench --benchmark_filter='Panel|CpuScalerFrame/w:960/h:720/integer:0'
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/screen.h"
#include "music/module_player.h"
#include "platform/cpu_scaler.h"
#include "platform/overlay.h"
#include "s3m/s3m_writer.h"
#include "show/frame_info.h"
#include "frame_counters.h"

namespace intro {
namespace {

// Eight channels with a note on every row, as the show's song has.
std::vector<std::uint8_t> EightChannels() {
  s3m::Module m;
  m.channels = 8;
  m.orders = {0};
  s3m::Pattern pattern(m.channels);
  for (int r = 0; r < 64; ++r)
    for (int ch = 0; ch < m.channels; ++ch) {
      s3m::Cell& c = pattern.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(ch)];
      c.note = s3m::Note(4, (r + ch) % 12);
      c.instrument = 1;
      c.volume = 40;
    }
  m.patterns.push_back(pattern);
  s3m::Sample s;
  for (int i = 0; i < 2000; ++i) s.data.push_back(static_cast<std::int16_t>((i * 97 % 2000 - 1000) * 12));
  s.loop = true;
  s.loop_end = 2000;
  m.samples.push_back(s);
  return s3m::Write(m);
}

void PanelFrame(benchmark::State& state) {
  const bool pattern_view = state.range(0) != 0;
  constexpr int kW = 960, kH = 720;
  std::string error;
  const std::vector<std::uint8_t> bytes = EightChannels();
  std::unique_ptr<ModulePlayer> player = ModulePlayer::Open(bytes, error);
  if (!player) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::int16_t> audio(2 * 4800);
  player->Render(48000, audio);
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::uint32_t seed = 1;
  for (auto& p : screen) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<std::uint8_t>(seed >> 24);
  }
  DacPalette dac{};
  for (std::size_t i = 0; i < dac.size(); ++i)
    dac[i] = {static_cast<std::uint8_t>(i / 8), static_cast<std::uint8_t>(i / 8), static_cast<std::uint8_t>(i / 4)};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kW) * kH, 0x405060u);
  const PicturePlace picture = PlacePicture(kW, kH, ScaleMode::Sharp);
  OverlayBlender blender;  // as the window keeps one
  std::int64_t frame = 2028;

  for (auto _ : state) {
    FrameInfo f;
    f.scene = "landscape";
    f.frame = ++frame;  // the lines change every frame, as they do live
    f.music = player->Info();
    f.awaits_position = 13;
    player->Describe(f.music, pattern_view ? 9 : 0, f.details);
    f.has_details = true;
    screen[static_cast<std::size_t>(frame) % kScreenBytes] ^= 1;
    f.checksum = FrameChecksum(screen, ExpandDacPalette(dac));
    f.stats = {70.1, 0};
    const std::vector<std::string> lines = InfoLines(f);
    int marked = -1;
    const std::vector<std::string> rows =
        pattern_view ? PatternLines(f.details, f.music.row, marked) : std::vector<std::string>{};
    const OverlayImage image = DrawPanel(lines, rows, marked, pattern_view ? f.details.levels : std::vector<float>{});
    const OverlayPlace place =
        PlacePanel(kW, kH, picture.x, picture.y, picture.width, picture.height, picture.factor, image);
    blender.Blend(image, place, pixels, kW, kH, kW);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
  state.SetLabel(pattern_view ? "with the pattern (1x)" : "the panel (1x)");
}
BENCHMARK(PanelFrame)->ArgNames({"pattern"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace intro
