// stripes.cpp -- the stripe field and the blur.
#include "gfx/stripes.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "base/cpu_features.h"
// The 256-bit blur is chosen at run time, where the processor has AVX2.
#if defined(INTRO_CPU_DISPATCH)
#define INTRO_BLUR_AVX2 1
#include <immintrin.h>
#endif

#include "gfx/page.h"

namespace intro {

namespace {

// The colour of a walk value's low byte by a rule fixed at compile time.
template <StripeRule kRule>
std::uint8_t ColourOf(std::uint8_t low) {
  if constexpr (kRule == StripeRule::Raw) {
    return low;
  } else {
    const auto c = static_cast<std::uint8_t>(low + 40);  // an 8-bit addition
    return c >= 200 ? 0 : c;
  }
}

}  // namespace

std::uint8_t StripeColour(std::int16_t w, StripeRule rule) {
  const auto low = static_cast<std::uint8_t>(w);
  return rule == StripeRule::Raw ? ColourOf<StripeRule::Raw>(low) : ColourOf<StripeRule::Offset>(low);
}

namespace {

// Colours the walk's low bytes into out: stored or added.
template <StripeRule kRule, StripeMode kMode>
void PutRun(std::uint8_t* __restrict out, const std::uint8_t* __restrict walk, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t c = ColourOf<kRule>(walk[i]);
    if constexpr (kMode == StripeMode::Store)
      out[i] = c;
    else
      out[i] = static_cast<std::uint8_t>(out[i] + c);
  }
}

// The walk of a row pair, low bytes only (all that a colour depends on):
// forward[i] = start + the sum over k <= i of (sums[k] mod 3 - 1) for i below m,
// a multiple of 16 up to 160, and reversed[j] = forward[m - 1 - j].
void Walk(const std::uint16_t* sums, int m, std::uint8_t start, std::uint8_t* forward,
          std::uint8_t* reversed) {
#if defined(__SSE2__)
  const __m128i third = _mm_set1_epi16(static_cast<short>(0xAAAB));  // x/3 = x*0xAAAB >> 17
  const auto mod3 = [&](const std::uint16_t* at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, third), 1);
    return _mm_sub_epi16(x, _mm_add_epi16(q, _mm_add_epi16(q, q)));
  };
  __m128i w = _mm_set1_epi8(static_cast<char>(start));  // the walk so far, in every lane
  for (int i = 0; i < m; i += 16) {
    __m128i v = _mm_sub_epi8(_mm_packus_epi16(mod3(sums + i), mod3(sums + i + 8)),
                             _mm_set1_epi8(1));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 1));  // prefix sums over the 16 lanes
    v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi8(v, w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(forward + i), v);
    w = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_unpackhi_epi8(v, v), 0xFF), 0xFF);  // lane 15
    // Bytes reversed: the dwords, the words within them, the bytes within those.
    __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(v, 0x1B), 0xB1), 0xB1);
    r = _mm_or_si128(_mm_slli_epi16(r, 8), _mm_srli_epi16(r, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(reversed + m - 16 - i), r);
  }
#else
  std::uint8_t w = start;
  for (int i = 0; i < m; ++i) {
    w = static_cast<std::uint8_t>(w + sums[i] % 3 - 1);
    forward[i] = w;
    reversed[m - 1 - i] = w;
  }
#endif
}

// The stripes when every offset lies inside the target: first_column 0 to 159
// and at least 64000 bytes. Each row pair draws its steps first (the generator
// is the one serial chain), then walks them into a left-to-right run and its
// mirror image, and colours both into both rows. The four offsets of a step
// are distinct, as are those of different steps, so the order of the writes
// does not matter.
template <StripeRule kRule, StripeMode kMode>
void DrawStripesInside(std::uint8_t* t, int first_column, std::int16_t start,
                       RandomState& random) {
  const int n = 160 - first_column;
  const int m = (n + 15) / 16 * 16;  // the walk's length, rounded up: at most 160
  std::uint16_t sums[160] = {};      // those from n on stay 0 and are walked but never shown
  std::uint8_t forward[160], reversed[160];
  RandomState state = random;
  for (int r = 0; r < 100; ++r) {
    NextRandomWords(state, sums, n);
    Walk(sums, m, static_cast<std::uint8_t>(start), forward, reversed);
    // forward[i]: column first_column + i; reversed[m - n + j]: column 160 + j.
    std::uint8_t* row = t + 640 * r;
    PutRun<kRule, kMode>(row + first_column, forward, n);
    PutRun<kRule, kMode>(row + 320 + first_column, forward, n);
    PutRun<kRule, kMode>(row + 160, reversed + (m - n), n);
    PutRun<kRule, kMode>(row + 480, reversed + (m - n), n);
  }
  random = state;
}

template <StripeRule kRule>
void DrawStripesInside(std::uint8_t* t, int first_column, StripeMode mode, std::int16_t start,
                       RandomState& random) {
  if (mode == StripeMode::Store)
    DrawStripesInside<kRule, StripeMode::Store>(t, first_column, start, random);
  else
    DrawStripesInside<kRule, StripeMode::Add>(t, first_column, start, random);
}

}  // namespace

void DrawStripes(std::span<std::uint8_t> target, int first_column, StripeRule rule,
                 StripeMode mode, std::int16_t start, RandomState& random) {
  if (first_column >= 0 && first_column <= 159 && target.size() >= kPageBytes) {
    if (rule == StripeRule::Offset)
      DrawStripesInside<StripeRule::Offset>(target.data(), first_column, mode, start, random);
    else
      DrawStripesInside<StripeRule::Raw>(target.data(), first_column, mode, start, random);
    return;
  }
  // Any other column or a smaller target: offsets are plain ints over the page
  // as one linear array, and a write outside the target is dropped.
  const auto size = static_cast<long>(target.size());
  const auto write = [&](long o, std::uint8_t c) {
    if (o < 0 || o >= size) return;
    if (mode == StripeMode::Store)
      target[o] = c;
    else
      target[o] = static_cast<std::uint8_t>(target[o] + c);
  };
  for (long r = 0; r < 100; ++r) {
    const long base = 640 * r;
    std::int16_t w = start;  // every row pair starts afresh
    for (long x = first_column; x <= 159; ++x) {
      w = static_cast<std::int16_t>(w + NextRandom(random, 3) - 1);
      const std::uint8_t c = StripeColour(w, rule);
      write(base + x, c);
      write(base + x + 320, c);
      write(base + 319 - x, c);
      write(base + 319 - x + 320, c);
    }
  }
}

namespace {

#if defined(__SSE2__)
// 16-bit lane kLane of v.
template <int kLane>
std::uint64_t Lane(__m128i v) {
  return static_cast<std::uint16_t>(_mm_extract_epi16(v, kLane));
}

// Sixteen blurred pixels at o to o + 15, all of whose neighbours lie inside the
// page, given x = t[o - 1] (already new); returns the new t[o + 15].
//
// With s_j = t[o+j+1] + t[o+j-320] + t[o+j+320] (old right and lower
// neighbours, upper ones final a row ago), the pass is x_j = (x_{j-1} + s_j) >> 2,
// and floor((floor(a/4) + b)/4) = floor((a + 4b)/16) for a, b >= 0 unrolls it:
// x_j = (x + s_0 + 4 s_1 + ... + 4^j s_j) >> 2(j+1). Per block of four pixels
// the weighted prefix sums p_k = sum_{i<=k} 4^i s_i are at most 765 * 85 = 65025,
// so x + p_k fits 16 bits; the blocks chain through 64-bit sums in which the
// dependence on x is one add and one shift per sixteen pixels.
inline unsigned BlurSixteen(std::uint8_t* t, long o, unsigned x) {
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](long at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
  };
  // All of the block's inputs are read before any of it is written.
  const __m128i right = load(o + 1), up = load(o - 320), down = load(o + 320);
  const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
  const auto prefix = [&](__m128i r, __m128i u, __m128i d) {
    __m128i p = _mm_mullo_epi16(_mm_add_epi16(_mm_add_epi16(r, u), d), weights);
    p = _mm_add_epi16(p, _mm_slli_epi64(p, 16));  // within each block of four
    return _mm_add_epi16(p, _mm_slli_epi64(p, 32));
  };
  const __m128i p_lo = prefix(_mm_unpacklo_epi8(right, zero), _mm_unpacklo_epi8(up, zero),
                              _mm_unpacklo_epi8(down, zero));
  const __m128i p_hi = prefix(_mm_unpackhi_epi8(right, zero), _mm_unpackhi_epi8(up, zero),
                              _mm_unpackhi_epi8(down, zero));
  // Block ends, chained: x at the start of block m is (x + k_m) >> 8m.
  const std::uint64_t k1 = Lane<3>(p_lo);
  const std::uint64_t k2 = k1 + (Lane<7>(p_lo) << 8);
  const std::uint64_t k3 = k2 + (Lane<3>(p_hi) << 16);
  const std::uint64_t k4 = k3 + (Lane<7>(p_hi) << 24);
  const auto x1 = static_cast<unsigned>((x + k1) >> 8);
  const auto x2 = static_cast<unsigned>((x + k2) >> 16);
  const auto x3 = static_cast<unsigned>((x + k3) >> 24);
  // Each block's starting x in all four of its lanes.
  const __m128i starts = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(x | x1 << 16)),
                                            _mm_cvtsi32_si128(static_cast<int>(x2 | x3 << 16)));
  const __m128i pairs = _mm_unpacklo_epi16(starts, starts);
  // Lane k of a block: (start + p_k) >> 2(k+1), a high half of a product by 2^(14-2k).
  const __m128i shifts = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12,
                                        1 << 10, 1 << 8);
  const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpacklo_epi32(pairs, pairs), p_lo), shifts);
  const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_unpackhi_epi32(pairs, pairs), p_hi), shifts);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + o), _mm_packus_epi16(lo, hi));
  return static_cast<unsigned>((x + k4) >> 32);
}
#endif

#if defined(INTRO_BLUR_AVX2)
// BlurSixteen twice over in 256-bit registers: thirty-two pixels at o to
// o + 31, all of whose neighbours lie inside the page. Unpacking bytes to
// words works within each 128-bit half, so the low words hold pixels 0-7 and
// 16-23 and the high words 8-15 and 24-31: blocks of four 0, 1, 4, 5 and 2, 3,
// 6, 7, which the chain takes in order 0 to 7, and the pack puts back in order.
__attribute__((target("avx2"))) inline unsigned BlurThirtyTwo(std::uint8_t* t, long o, unsigned x) {
  // (Lambdas would not take the function's target: the steps are written out.)
  const __m256i zero = _mm256_setzero_si256();
  const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + o + 1));
  const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + o - 320));
  const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + o + 320));
  const __m256i weights = _mm256_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64);
  __m256i p_lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(right, zero), _mm256_unpacklo_epi8(up, zero)),
                                  _mm256_unpacklo_epi8(down, zero));
  __m256i p_hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(right, zero), _mm256_unpackhi_epi8(up, zero)),
                                  _mm256_unpackhi_epi8(down, zero));
  p_lo = _mm256_mullo_epi16(p_lo, weights);
  p_hi = _mm256_mullo_epi16(p_hi, weights);
  p_lo = _mm256_add_epi16(p_lo, _mm256_slli_epi64(p_lo, 16));  // prefix sums within each block of four
  p_hi = _mm256_add_epi16(p_hi, _mm256_slli_epi64(p_hi, 16));
  p_lo = _mm256_add_epi16(p_lo, _mm256_slli_epi64(p_lo, 32));
  p_hi = _mm256_add_epi16(p_hi, _mm256_slli_epi64(p_hi, 32));
  alignas(32) std::uint16_t lo_words[16], hi_words[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lo_words), p_lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(hi_words), p_hi);
  // Block ends, chained as in BlurSixteen, sixteen pixels at a time.
  const auto chain = [](unsigned start, std::uint64_t e0, std::uint64_t e1, std::uint64_t e2,
                        std::uint64_t e3, unsigned* starts) {
    const std::uint64_t k1 = e0;
    const std::uint64_t k2 = k1 + (e1 << 8);
    const std::uint64_t k3 = k2 + (e2 << 16);
    const std::uint64_t k4 = k3 + (e3 << 24);
    starts[0] = start;
    starts[1] = static_cast<unsigned>((start + k1) >> 8);
    starts[2] = static_cast<unsigned>((start + k2) >> 16);
    starts[3] = static_cast<unsigned>((start + k3) >> 24);
    return static_cast<unsigned>((start + k4) >> 32);
  };
  unsigned starts[8];
  const unsigned mid = chain(x, lo_words[3], lo_words[7], hi_words[3], hi_words[7], starts);
  const unsigned end = chain(mid, lo_words[11], lo_words[15], hi_words[11], hi_words[15], starts + 4);
  // Each block's start in all four of its lanes: low words take blocks 0, 1 |
  // 4, 5 and high words 2, 3 | 6, 7.
  const __m256i s = _mm256_setr_epi32(static_cast<int>(starts[0] | starts[1] << 16),
                                      static_cast<int>(starts[2] | starts[3] << 16), 0, 0,
                                      static_cast<int>(starts[4] | starts[5] << 16),
                                      static_cast<int>(starts[6] | starts[7] << 16), 0, 0);
  const __m256i pairs = _mm256_unpacklo_epi16(s, s);
  const __m256i shifts = _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10,
                                           1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12,
                                           1 << 10, 1 << 8);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpacklo_epi32(pairs, pairs), p_lo), shifts);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_unpackhi_epi32(pairs, pairs), p_hi), shifts);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + o), _mm256_packus_epi16(lo, hi));
  return end;
}

// Thirty-two pixels a step from o while the whole block lies at or below
// last; returns the new left neighbour and leaves o at the first pixel not done.
__attribute__((target("avx2"))) unsigned BlurRunAvx2(std::uint8_t* t, long& o, long last, unsigned left) {
  for (; o + 31 <= last; o += 32) left = BlurThirtyTwo(t, o, left);
  return left;
}
#endif

}  // namespace

void BlurPage(std::span<std::uint8_t> target, int first, int last) {
#if defined(INTRO_BLUR_AVX2)
  BlurPageBlocks(target, first, last, CpuHasAvx2() ? 32 : 16);
#else
  BlurPageBlocks(target, first, last, 16);
#endif
}

void BlurPageBlocks(std::span<std::uint8_t> target, int first, int last, int widest) {
  const long size = static_cast<long>(std::min(target.size(), kPageBytes));
  std::uint8_t* t = target.data();
  const auto at = [&](long o) -> unsigned { return o >= 0 && o < size ? t[o] : 0u; };
  // Offsets from..to with their neighbours checked; the left one, just
  // written, carries on in a register.
  const auto blur_checked = [&](long from, long to) {
    unsigned left = at(from - 1);
    for (long o = from; o <= to; ++o) {
      left = (left + at(o + 1) + at(o - 320) + at(o + 320)) / 4;
      t[o] = static_cast<std::uint8_t>(left);
    }
  };
  const long lo = std::max<long>(first, 0);
  const long hi = std::min<long>(last, size - 1);
  if (lo > hi) return;
  // Offsets 320 to size - 321 have all four neighbours inside: no checks there.
  const long inner_lo = std::max<long>(lo, 320);
  const long inner_hi = std::min<long>(hi, size - 321);
  long o = lo;
  if (lo < inner_lo) {
    o = std::min(hi, inner_lo - 1) + 1;
    blur_checked(lo, o - 1);
  }
  if (o <= inner_hi) {
    unsigned left = t[o - 1];  // the new value just written carries on in a register
#if defined(INTRO_BLUR_AVX2)
    // Thirty-two at a time while the whole block lies inside: it then reads
    // t[o - 320] to t[o + 351], all inside too.
    if (widest >= 32 && CpuHasAvx2()) left = BlurRunAvx2(t, o, inner_hi, left);
#endif
#if defined(__SSE2__)
    // Sixteen at a time likewise: t[o - 320] to t[o + 335].
    if (widest >= 16)
      for (; o + 15 <= inner_hi; o += 16) left = BlurSixteen(t, o, left);
#endif
    for (; o <= inner_hi; ++o) {
      left = (left + t[o + 1] + t[o - 320] + t[o + 320]) >> 2;
      t[o] = static_cast<std::uint8_t>(left);
    }
  }
  if (o <= hi) blur_checked(o, hi);
}

}  // namespace intro
