// tunnel.cpp -- the finale: the square texture mapped through the angle and
// depth maps, added onto the cloud texture below order 15 and onto a sine
// plasma from 15 on. Ends when the music reports order 16 exactly, or on ESC.
#include <cassert>
#include <cmath>

#include "gfx/display.h"
#include "gfx/page.h"
#include "main/state.h"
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
  std::uint8_t* f = frame.data();
  const std::uint8_t* a = angle.data();
  const std::uint8_t* d = depth.data();
  const std::uint8_t* t = texture.data();
  for (std::size_t i = 0; i < kPageBytes; ++i) {
    const unsigned u = static_cast<std::uint8_t>(a[i] + angle_offset);
    const unsigned v = static_cast<std::uint8_t>(d[i] + depth_offset);
    unsigned texel = v << 8 | u;
    if (texel >= 64000) texel -= 64000;  // rows 250-255 read rows 0-5
    f[i] = static_cast<std::uint8_t>(f[i] + t[texel]);
  }
}

void DrawPlasma(std::span<std::uint8_t> page, const Tables& tables, std::int16_t& phase) {
  assert(page.size() >= kPageBytes);
  if (static_cast<std::uint16_t>(phase) >= 128) phase = 0;
  phase = static_cast<std::int16_t>(phase + 2);
  // The phase is 2 to 129 here, so the reads stay in WaveTableA 3-388 and WaveTableB 1-160.
  const int p = phase;
  const auto& wa = tables.WaveTableA;
  const auto& wb = tables.WaveTableB;
  for (int a = 0; a < 160; ++a) {
    for (int b = 0; b < 100; ++b) {
      const int sum = (wa[1 + a + b + p] + wa[1 + b + p] + wb[1 + b] + wb[1 + a]) & 0xFF;
      const std::uint8_t c = PlasmaShade(sum);
      std::uint8_t* q = page.data() + 640 * b + 2 * a;
      q[0] = c;
      q[1] = c;
      q[320] = c;
      q[321] = c;
    }
  }
}

void TunnelFrame(State& s) {
  const MusicInfo info = GetMusicInfo(s);
  // The title's WordCount is the plasma's phase.
  if (info.position < 15)
    CopyPage(s.Page5.span(), s.Page1.span());
  else
    DrawPlasma(s.Page1.span(), s.tables, s.WordCount);

  TunnelPass(s.Page1.span(), s.Page3.span(), s.Page4.span(), s.Page2.span(), s.AngleOffset,
             s.DepthOffset);
  s.AngleOffset = TunnelAngleOffset(s.FrameCount);
  s.DepthOffset = static_cast<std::uint8_t>(s.DepthOffset + 5);

  PresentPage(s, s.Page1.span(), FrameSource::Tunnel);
  s.FrameCount = static_cast<std::int16_t>(s.FrameCount + 1);
}

void TunnelFinale(State& s) {
  s.AngleOffset = 0;
  s.DepthOffset = 0;
  s.FrameCount = 1;
  for (;;) {
    TunnelFrame(s);
    // ESC is tested after the music query, before the position; a position
    // that passes 16 without being reported as 16 does not end the finale.
    const MusicInfo info = GetMusicInfo(s);
    if (EscapePressed(s) || info.position == 16) break;
  }
}

}  // namespace intro
