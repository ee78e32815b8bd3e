// cpu_scaler.cpp -- maps and blends for the CPU scaler. The blends are in
// integers: weights are 8-bit (0..256 out of 256), red and blue are blended
// together in one 32-bit word (bits 16-23 and 0-7, 8 bits of headroom each),
// green in another.
#include "platform/cpu_scaler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace intro {
namespace {

// The taps of one axis of the sharp rule: `length` output pixels over an
// intermediate of source * factor pixels (each source pixel repeated factor
// times), sampled linearly at the output pixel centres as a texture sampler
// does: u = (i + 0.5) * intermediate / length - 0.5, clamped to the edges.
std::vector<ScaleTap> SharpTaps(int length, int source, int factor) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(length));
  const long long inter = static_cast<long long>(source) * factor;
  const long long den = 2LL * length;
  for (int i = 0; i < length; ++i) {
    // u * den = (2i + 1) * inter - length, exactly.
    long long num = (2LL * i + 1) * inter - length;
    if (num < 0) num = 0;
    long long at = num / den;
    long long frac = num % den;
    if (at >= inter - 1) {
      at = inter - 1;
      frac = 0;
    }
    long long weight = (frac * 512 + den) / (2 * den);  // frac / den in 256ths, rounded
    if (weight >= 256) {
      ++at;
      weight = 0;
    }
    ScaleTap& t = taps[static_cast<std::size_t>(i)];
    t.first = static_cast<std::uint16_t>(at / factor);
    const long long next = std::min(at + 1, inter - 1) / factor;
    if (weight == 0 || next == t.first) {
      t.second = t.first;
      t.weight = 0;
    } else {
      t.second = static_cast<std::uint16_t>(next);
      t.weight = static_cast<std::uint16_t>(weight);
    }
  }
  return taps;
}

// The taps of one axis of the integer rule: a picture `picture` pixels long
// (each source pixel `factor` long) placed at `origin` in out_length, clipped
// to it; sets the visible part's start and length.
std::vector<ScaleTap> VisibleTaps(int out_length, int origin, int picture, int factor, int& start,
                                  int& length) {
  start = std::max(origin, 0);
  const int end = std::min(origin + picture, out_length);
  length = end - start;
  std::vector<ScaleTap> taps(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    const auto s = static_cast<std::uint16_t>((start + i - origin) / factor);
    taps[static_cast<std::size_t>(i)] = ScaleTap{s, s, 0};
  }
  return taps;
}

// a * (256 - w) / 256 + b * w / 256 per channel, rounded half up; w in 0..256.
// The top byte of the result is 0.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t rb =
      (((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0xFF00u) * (256 - w) + (b & 0xFF00u) * w + 0x8000u) >> 8) & 0xFF00u;
  return rb | g;
}

// Blend over bytes: the same rounding as Blend, per byte, in 16 bits (at most
// 255 * 256 + 128), a loop the compiler turns into vector code. A zero top
// byte stays zero.
void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, unsigned w, std::uint8_t* out,
                std::size_t count) {
  const auto wa = static_cast<std::uint16_t>(256 - w), wb = static_cast<std::uint16_t>(w);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * wa + b[i] * wb + 128) >> 8);
}

bool SameTap(const ScaleTap& a, const ScaleTap& b) {
  return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

std::vector<ScaleLayout::Run> Runs(const std::vector<ScaleTap>& taps) {
  std::vector<ScaleLayout::Run> runs;
  for (const ScaleTap& t : taps) {
    if (!runs.empty() && SameTap(runs.back().tap, t)) {
      ++runs.back().count;
    } else {
      runs.push_back({t, 1});
    }
  }
  return runs;
}

}  // namespace

PicturePlace PlacePicture(int out_width, int out_height, ScaleMode mode) {
  PicturePlace p;
  if (out_width <= 0 || out_height <= 0) return p;
  constexpr int sw = kWidth, sh = kHeight;
  if (mode == ScaleMode::Integer) {
    p.factor = std::max(1, std::min(out_width / sw, out_height / sh));
    p.width = sw * p.factor;
    p.height = sh * p.factor;
  } else {
    // The largest 4:3 rectangle: w <= 4h/3 keeps 3w/4 <= h, and both are >= 1.
    const long long w43 = static_cast<long long>(out_height) * 4 / 3;
    p.width = static_cast<int>(std::min<long long>(out_width, w43));
    p.height = std::max(1, p.width * 3 / 4);
    p.factor = std::max(1, std::min(p.width / sw, p.height / sh));
  }
  p.x = (out_width - p.width) / 2;
  p.y = (out_height - p.height) / 2;
  return p;
}

ScaleLayout MakeScaleLayout(int out_width, int out_height, ScaleMode mode) {
  ScaleLayout layout;
  const PicturePlace place = PlacePicture(out_width, out_height, mode);
  if (place.factor == 0) return layout;
  layout.out_width = out_width;
  layout.out_height = out_height;
  layout.factor = place.factor;
  if (mode == ScaleMode::Integer) {
    layout.columns = VisibleTaps(out_width, place.x, place.width, place.factor, layout.x, layout.width);
    layout.rows = VisibleTaps(out_height, place.y, place.height, place.factor, layout.y, layout.height);
    layout.column_runs = Runs(layout.columns);
    return layout;
  }
  layout.x = place.x;
  layout.y = place.y;
  layout.width = place.width;
  layout.height = place.height;
  layout.columns = SharpTaps(place.width, kWidth, place.factor);
  layout.rows = SharpTaps(place.height, kHeight, place.factor);
  layout.column_runs = Runs(layout.columns);
  return layout;
}

bool ScaleFrame(const ScaleLayout& layout,
                std::span<const std::uint8_t, kScreenBytes> screen,
                std::span<const std::uint32_t, 256> palette, std::span<std::uint32_t> pixels,
                int pitch_pixels) {
  const int ow = layout.out_width, oh = layout.out_height;
  if (ow <= 0 || oh <= 0) return true;
  if (!HoldsBuffer(pixels, pitch_pixels, ow, oh)) return false;
  std::size_t run_total = 0;
  for (const ScaleLayout::Run& run : layout.column_runs) run_total += static_cast<std::size_t>(run.count);
  if (layout.columns.size() != static_cast<std::size_t>(layout.width) ||
      run_total != static_cast<std::size_t>(layout.width) ||
      layout.rows.size() != static_cast<std::size_t>(layout.height) || layout.x < 0 ||
      layout.y < 0 || layout.x + layout.width > ow || layout.y + layout.height > oh)
    return false;

  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = palette[i] & 0xFFFFFFu;

  const auto pitch = static_cast<std::size_t>(pitch_pixels);
  const auto width = static_cast<std::size_t>(layout.width);
  // Each source row the picture uses is scaled across once, into one of two
  // slots: the rows go down monotonically, so a blended row's two source rows
  // are the two most recent ones.
  std::vector<std::uint32_t> expanded(2 * width);
  std::array<int, 2> slot_row{-1, -1};
  int next_slot = 0;
  auto expand = [&](int source_row) -> const std::uint32_t* {
    for (int s = 0; s < 2; ++s)
      if (slot_row[static_cast<std::size_t>(s)] == source_row) return expanded.data() + s * width;
    std::uint32_t* out = expanded.data() + next_slot * width;
    slot_row[static_cast<std::size_t>(next_slot)] = source_row;
    next_slot ^= 1;
    const std::uint8_t* src = screen.data() + static_cast<std::size_t>(source_row) * kWidth;
    std::uint32_t* at = out;
    for (const ScaleLayout::Run& run : layout.column_runs) {
      const ScaleTap& c = run.tap;
      const std::uint32_t a = colours[src[c.first]];
      std::fill_n(at, run.count, c.weight == 0 ? a : Blend(a, colours[src[c.second]], c.weight));
      at += run.count;
    }
    return out;
  };

  const ScaleTap* previous = nullptr;
  std::uint32_t* previous_row = nullptr;
  for (int y = 0; y < oh; ++y) {
    std::uint32_t* out = PictureRow(layout, pixels, pitch, y);
    if (!out) continue;
    const ScaleTap& tap = layout.rows[static_cast<std::size_t>(y - layout.y)];
    // Rows with the same tap are the same pixels: the whole factor repeats
    // most rows, so most of them are copies of the row above.
    if (previous && SameTap(*previous, tap)) {
      std::memcpy(out, previous_row, width * sizeof(std::uint32_t));
    } else if (tap.weight == 0) {
      std::memcpy(out, expand(tap.first), width * sizeof(std::uint32_t));
    } else {
      const std::uint32_t* a = expand(tap.first);
      const std::uint32_t* b = expand(tap.second);
      BlendBytes(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b),
                 tap.weight, reinterpret_cast<std::uint8_t*>(out), width * sizeof(std::uint32_t));
    }
    previous = &tap;
    previous_row = out;
  }
  return true;
}

}  // namespace intro
