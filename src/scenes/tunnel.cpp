// tunnel.cpp -- the finale: the square texture mapped through the angle and
// depth maps, added onto the cloud texture below order 15 and onto a sine
// plasma from 15 on. Ends when the music reports order 16 exactly, or on ESC.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "base/cpu_features.h"
// 32-byte vectors for the texel offsets, on the CPUs that have them: the
// build itself assumes only 16-byte ones.
#if defined(__SSE2__) && defined(INTRO_CPU_DISPATCH)
#define INTRO_TUNNEL_WIDE 1
#include <immintrin.h>
#endif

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

namespace {

// The texel offsets of n pixels (a multiple of 16): the angle and the depth
// plus their offsets as the low and the high byte, depth rows 250-255 folded
// onto rows 0-5. min(v, v - 250 mod 256) is v - 250 for v >= 250 and v below
// that (v - 250 then wraps to v + 6).
void TexelOffsets(const std::uint8_t* angle, const std::uint8_t* depth, std::uint8_t angle_offset,
                  std::uint8_t depth_offset, int n, std::uint16_t* texel) {
#if defined(__SSE2__)
  const __m128i du = _mm_set1_epi8(static_cast<char>(angle_offset));
  const __m128i dv = _mm_set1_epi8(static_cast<char>(depth_offset));
  const __m128i fold = _mm_set1_epi8(static_cast<char>(250));
  for (int j = 0; j < n; j += 16) {
    const __m128i u = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(angle + j)), du);
    __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + j)), dv);
    v = _mm_min_epu8(v, _mm_sub_epi8(v, fold));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texel + j), _mm_unpacklo_epi8(u, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texel + j + 8), _mm_unpackhi_epi8(u, v));
  }
#else
  for (int j = 0; j < n; ++j) {
    const auto u = static_cast<std::uint8_t>(angle[j] + angle_offset);
    const auto v = static_cast<std::uint8_t>(depth[j] + depth_offset);
    texel[j] = static_cast<std::uint16_t>(std::min(v, static_cast<std::uint8_t>(v - 250)) << 8 | u);
  }
#endif
}

#if defined(INTRO_TUNNEL_WIDE)
// The same for n a multiple of 32, 32 pixels a step. The byte unpacks work
// within each 16-byte half, so the loads' middle quarters are swapped first:
// the low half then holds pixels 0-7 and 16-23, the high half 8-15 and 24-31,
// and the two unpacks come out as pixels 0-15 and 16-31 in order.
[[gnu::target("avx2")]] void TexelOffsetsWide(const std::uint8_t* angle, const std::uint8_t* depth,
                                              std::uint8_t angle_offset, std::uint8_t depth_offset,
                                              int n, std::uint16_t* texel) {
  const __m256i du = _mm256_set1_epi8(static_cast<char>(angle_offset));
  const __m256i dv = _mm256_set1_epi8(static_cast<char>(depth_offset));
  const __m256i fold = _mm256_set1_epi8(static_cast<char>(250));
  for (int j = 0; j < n; j += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(angle + j));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + j));
    const __m256i u = _mm256_add_epi8(_mm256_permute4x64_epi64(a, 0xD8), du);
    __m256i v = _mm256_add_epi8(_mm256_permute4x64_epi64(d, 0xD8), dv);
    v = _mm256_min_epu8(v, _mm256_sub_epi8(v, fold));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texel + j), _mm256_unpacklo_epi8(u, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texel + j + 16), _mm256_unpackhi_epi8(u, v));
  }
}
#endif

}  // namespace

bool TunnelWideVectors() {
#if defined(INTRO_TUNNEL_WIDE)
  return CpuHasAvx2();
#else
  return false;
#endif
}

void TunnelTexelOffsets(std::span<const std::uint8_t> angle, std::span<const std::uint8_t> depth,
                        std::uint8_t angle_offset, std::uint8_t depth_offset,
                        std::span<std::uint16_t> texel, bool wide) {
  const int n = static_cast<int>(texel.size());
  assert(n % 32 == 0 && angle.size() >= texel.size() && depth.size() >= texel.size());
  assert(!wide || TunnelWideVectors());
#if defined(INTRO_TUNNEL_WIDE)
  if (wide) {
    TexelOffsetsWide(angle.data(), depth.data(), angle_offset, depth_offset, n, texel.data());
    return;
  }
#else
  (void)wide;
#endif
  TexelOffsets(angle.data(), depth.data(), angle_offset, depth_offset, n, texel.data());
}

void TunnelPass(std::span<const std::uint8_t> background, std::span<const std::uint8_t> angle,
                std::span<const std::uint8_t> depth, std::span<const std::uint8_t> texture,
                std::uint8_t angle_offset, std::uint8_t depth_offset, std::span<std::uint8_t> frame,
                std::span<std::uint8_t> shown) {
  assert(background.size() >= kPageBytes && angle.size() >= kPageBytes && depth.size() >= kPageBytes);
  assert(texture.size() >= kPageBytes && frame.size() >= kPageBytes && shown.size() >= kPageBytes);
  const std::uint8_t* tex = texture.data();
  // Two rows at a time: the texel offsets are vector work (32-byte vectors
  // where the CPU has them), then each run of sixteen pixels is sixteen
  // lookups, one addition and its two stores. The background is read before
  // the same pixels are written, so it may be the frame itself.
  constexpr int kBlock = 640;
  alignas(32) std::array<std::uint16_t, kBlock> texel;
  const bool wide = TunnelWideVectors();
  for (int base = 0; base < static_cast<int>(kPageBytes); base += kBlock) {
    TunnelTexelOffsets(angle.subspan(static_cast<std::size_t>(base)), depth.subspan(static_cast<std::size_t>(base)),
                       angle_offset, depth_offset, texel, wide);
    const std::uint16_t* t = texel.data();
    const std::uint8_t* from = background.data() + base;
    std::uint8_t* to = frame.data() + base;
    std::uint8_t* also = shown.data() + base;
#if defined(__SSE2__)
    // The lookups bound this loop: each is one load of its offset and one of
    // its texel, a pair of texels joined into a word that goes straight into
    // its lane, with no buffer of texels in between.
    for (int j = 0; j < kBlock; j += 16) {
      const auto pair = [&](int k) { return tex[t[j + 2 * k]] | tex[t[j + 2 * k + 1]] << 8; };
      __m128i v = _mm_cvtsi32_si128(pair(0));
      v = _mm_insert_epi16(v, pair(1), 1);
      v = _mm_insert_epi16(v, pair(2), 2);
      v = _mm_insert_epi16(v, pair(3), 3);
      v = _mm_insert_epi16(v, pair(4), 4);
      v = _mm_insert_epi16(v, pair(5), 5);
      v = _mm_insert_epi16(v, pair(6), 6);
      v = _mm_insert_epi16(v, pair(7), 7);
      v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(also + j), v);
    }
#else
    for (int j = 0; j < kBlock; ++j) {
      const auto v = static_cast<std::uint8_t>(from[j] + tex[t[j]]);
      to[j] = v;
      also[j] = v;
    }
#endif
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
  // the terms of b alone are summed once per row, and the sums are taken
  // mod 256 as bytes, sixteen blocks at a time where vectors are at hand.
  for (int b = 0; b < 100; ++b) {
    std::uint8_t* row = page.data() + 640 * b;
    const auto row_terms = static_cast<std::uint8_t>(wa[1 + b + p] + wb[1 + b]);
    const std::uint8_t* wa_row = wa + 1 + b + p;
#if defined(__SSE2__)
    // A sum s <= 128 becomes (s + 128) mod 256, which is s with its top bit flipped.
    const __m128i terms = _mm_set1_epi8(static_cast<char>(row_terms));
    const __m128i half = _mm_set1_epi8(static_cast<char>(128));
    const __m128i five_bits = _mm_set1_epi8(0x1F);
    for (int a = 0; a < 160; a += 16) {
      const __m128i sum = _mm_add_epi8(
          _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wa_row + a)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + 1 + a))),
          terms);
      const __m128i at_most_128 = _mm_cmpeq_epi8(_mm_min_epu8(sum, half), sum);
      const __m128i folded = _mm_xor_si128(sum, _mm_and_si128(at_most_128, half));
      const __m128i shade = _mm_and_si128(_mm_srli_epi16(folded, 3), five_bits);
      const __m128i left = _mm_unpacklo_epi8(shade, shade), right = _mm_unpackhi_epi8(shade, shade);
      for (std::uint8_t* out : {row + 2 * a, row + 320 + 2 * a}) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), right);
      }
    }
#else
    for (int a = 0; a < 160; ++a) {
      const std::uint8_t c = PlasmaShade(static_cast<std::uint8_t>(wa_row[a] + wb[1 + a] + row_terms));
      row[2 * a] = c;
      row[2 * a + 1] = c;
    }
    std::copy_n(row, 320, row + 320);
#endif
  }
}

void TunnelFrame(State& s) {
  const MusicInfo info = GetMusicInfo(s);
  // The plasma's phase runs on from the title's word count.
  std::int16_t& plasma_phase = s.WordCount;
  // Below order 15 the clouds are the background as they are; from 15 on
  // the plasma is drawn into Page1 first and is the background there.
  std::span<const std::uint8_t> background = s.Page5.span();
  if (info.position >= 15) {
    DrawPlasma(s.Page1.span(), s.tables, plasma_phase);
    background = s.Page1.span();
  }
  // The frame goes to Page1 and, as the present would copy it, to the Screen.
  TunnelPass(background, s.Page3.span(), s.Page4.span(), s.Page2.span(), s.AngleOffset,
             s.DepthOffset, s.Page1.span(), s.Screen);
  s.AngleOffset = TunnelAngleOffset(s.FrameCount);
  s.DepthOffset = static_cast<std::uint8_t>(s.DepthOffset + 5);

  PresentScreen(s, FrameSource::Tunnel);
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
