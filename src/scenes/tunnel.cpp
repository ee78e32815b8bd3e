// tunnel.cpp -- the finale: the square texture mapped through the angle and
// depth maps, added onto the cloud texture below order 15 and onto a sine
// plasma from 15 on. Ends when the music reports order 16 exactly, or on ESC.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "show/present.h"
#include "gfx/page.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"

namespace intro {

std::uint8_t TunnelAngleOffset(std::int16_t frame_count) {
  // Negative values wrap: -100 becomes 156.
  return static_cast<std::uint8_t>(RoundToInt32(100 * std::sin(frame_count / 30.0)));
}

void TunnelPass(std::span<std::uint8_t> frame, std::span<const std::uint8_t> angle,
                std::span<const std::uint8_t> depth, std::span<const std::uint8_t> texture,
                std::uint8_t angle_offset, std::uint8_t depth_offset) {
  assert(frame.size() >= kPageBytes && angle.size() >= kPageBytes && depth.size() >= kPageBytes);
  assert(texture.size() >= kPageBytes);
  std::uint8_t* __restrict f = frame.data();
  const std::uint8_t* __restrict a = angle.data();
  const std::uint8_t* __restrict d = depth.data();
  const std::uint8_t* __restrict t = texture.data();
  // Two rows at a time: the texel offsets in one loop and the additions in
  // another vectorise; only the lookups between them are one by one.
  constexpr int kBlock = 640;
  std::array<std::uint16_t, kBlock> texel;
  std::array<std::uint8_t, kBlock> value;
  for (int base = 0; base < static_cast<int>(kPageBytes); base += kBlock) {
    for (int j = 0; j < kBlock; ++j) {
      const auto u = static_cast<std::uint8_t>(a[base + j] + angle_offset);
      const auto v = static_cast<std::uint8_t>(d[base + j] + depth_offset);
      const auto o = static_cast<std::uint16_t>(v << 8 | u);
      texel[j] = o >= 64000 ? static_cast<std::uint16_t>(o - 64000) : o;  // rows 250-255 read rows 0-5
    }
    for (int j = 0; j < kBlock; ++j) value[j] = t[texel[j]];
    for (int j = 0; j < kBlock; ++j) f[base + j] = static_cast<std::uint8_t>(f[base + j] + value[j]);
  }
}

void DrawPlasma(std::span<std::uint8_t> page, const Tables& tables, std::int16_t& phase) {
  assert(page.size() >= kPageBytes);
  if (static_cast<std::uint16_t>(phase) >= 128) phase = 0;
  phase = static_cast<std::int16_t>(phase + 2);
  // The phase is 2 to 129 here, so the reads stay in WaveTableA 3-388 and WaveTableB 1-160.
  const int p = phase;
  const std::uint8_t* wa = tables.WaveTableA.data();
  const std::uint8_t* wb = tables.WaveTableB.data();
  // Block (a, b) covers pixels 2a, 2a + 1 of rows 2b and 2b + 1. Row by row:
  // the terms of b alone are summed once per row.
  for (int b = 0; b < 100; ++b) {
    std::uint8_t* row = page.data() + 640 * b;
    const int row_terms = wa[1 + b + p] + wb[1 + b];
    for (int a = 0; a < 160; ++a) {
      const int sum = (wa[1 + a + b + p] + wb[1 + a] + row_terms) & 0xFF;
      const std::uint8_t c = PlasmaShade(sum);
      row[2 * a] = c;
      row[2 * a + 1] = c;
    }
    std::copy_n(row, 320, row + 320);
  }
}

void TunnelFrame(State& s) {
  const MusicInfo info = GetMusicInfo(s);
  // The plasma's phase runs on from the title's word count.
  std::int16_t& plasma_phase = s.WordCount;
  if (info.position < 15)
    CopyPage(s.Page5.span(), s.Page1.span());
  else
    DrawPlasma(s.Page1.span(), s.tables, plasma_phase);

  TunnelPass(s.Page1.span(), s.Page3.span(), s.Page4.span(), s.Page2.span(), s.AngleOffset,
             s.DepthOffset);
  s.AngleOffset = TunnelAngleOffset(s.FrameCount);
  s.DepthOffset = static_cast<std::uint8_t>(s.DepthOffset + 5);

  PresentPage(s, s.Page1.span(), FrameSource::Tunnel);
  s.FrameCount = static_cast<std::int16_t>(s.FrameCount + 1);
}

void StartTunnel(State& s) {
  s.AngleOffset = 0;
  s.DepthOffset = 0;
  s.FrameCount = 1;
}

bool TunnelStep(State& s) {
  TunnelFrame(s);
  // ESC is tested after the music query, before the position; a position
  // that passes 16 without being reported as 16 does not end the finale.
  const MusicInfo info = GetMusicInfo(s);
  return !(EscapePressed(s) || info.position == 16);
}

}  // namespace intro
