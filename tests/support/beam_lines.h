// beam_lines.h -- what the tests measure of a picture's beam lines, on
// 0x??RRGGBB pixels: the rows' mean brightness down the picture, how strong
// its component at 400 cycles per picture height is against the spectrum
// around it, and how many times the brightness down one column peaks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace intro::test {

inline double Brightness(std::uint32_t p) {
  return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
}

// The mean brightness of each row of the w x h rectangle at (x, y) of a
// buffer with rows `pitch` pixels apart.
inline std::vector<double> RowMeans(std::span<const std::uint32_t> pixels, int pitch, int x, int y, int w,
                                    int h) {
  std::vector<double> means(static_cast<std::size_t>(h));
  for (int r = 0; r < h; ++r) {
    double sum = 0;
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y + r) * static_cast<std::size_t>(pitch) + x;
    for (int c = 0; c < w; ++c) sum += Brightness(row[c]);
    means[static_cast<std::size_t>(r)] = sum / w;
  }
  return means;
}

// Over the middle five sixths of the row means of a picture `means.size()`
// rows high (mean taken out, Hann window): the magnitude of the component at
// 400 cycles per picture height, divided by the median magnitude of the
// components 3 to 40 frequency steps (1 / the stretch's length) on either
// side of it. A strong beam-line pattern gives a large figure; none gives
// about 1.
inline double BeamLineStrength(const std::vector<double>& means) {
  const int h = static_cast<int>(means.size());
  const int first = h / 12, n = h - 2 * (h / 12);
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += means[static_cast<std::size_t>(first + i)];
  mean /= n;
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = (means[static_cast<std::size_t>(first + i)] - mean) *
                                     (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n));
  const auto magnitude = [&](double cycles_per_row) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * cycles_per_row * (first + i);
      re += x[static_cast<std::size_t>(i)] * std::cos(a);
      im -= x[static_cast<std::size_t>(i)] * std::sin(a);
    }
    return std::hypot(re, im);
  };
  const double f0 = 400.0 / h;
  std::vector<double> around;
  for (int m = 3; m <= 40; ++m)
    for (int sign : {-1, 1}) around.push_back(magnitude(f0 + sign * m / static_cast<double>(n)));
  std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2), around.end());
  const double median = around[around.size() / 2];
  return magnitude(f0) / std::max(median, 1e-9);
}

// How many times the brightness down column x, rows [y0, y0 + h), rises to
// a peak and falls from it again, each by more than `by` (a trough must come
// first: the column's start is no peak).
inline int ColumnPeaks(std::span<const std::uint32_t> pixels, int pitch, int x, int y0, int h, double by = 2.0) {
  int peaks = 0;
  bool rising = false;
  double extreme = Brightness(pixels[static_cast<std::size_t>(y0) * static_cast<std::size_t>(pitch) + x]);
  for (int r = 1; r < h; ++r) {
    const double b = Brightness(pixels[static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(pitch) + x]);
    if (rising ? b > extreme : b < extreme) {
      extreme = b;
    } else if (std::abs(b - extreme) > by) {
      if (rising) ++peaks;
      rising = !rising;
      extreme = b;
    }
  }
  return peaks;
}

}  // namespace intro::test
