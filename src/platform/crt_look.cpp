// crt_look.cpp -- the beam lines' tables and the frame drawn from them.
// Linear light is an integer with 16384 for full intensity; the packed
// colours hold red, green and blue in bits 0, 21 and 42 of a 64-bit word, so
// sums of a few and blends in 64ths never carry from one into the next.
#include "platform/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace intro {
namespace {

constexpr int kOne = 16384;               // full intensity in linear light
constexpr int kEncodeSize = 2 * kOne;     // the gamma table's entries
constexpr int kLaneBits = 21;
constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;
constexpr int kWeightOne = 64;            // the horizontal blend's weights
constexpr int kSubLine = 32;              // positions a line
constexpr double kSigmaDark = 0.24, kSigmaBloom = 0.21;  // a line's Gaussian, in lines
constexpr double kEdge = 0.5;  // the width of the horizontal blend at an edge, in pixels

// exp(-z) for z >= 0 from + - * / alone (the same bits in every build):
// e^(-z/256) by its series, squared eight times.
double ExpMinus(double z) {
  const double y = z / 256.0;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 16; ++n) {
    term = term * -y / n;
    sum += term;
  }
  for (int k = 0; k < 8; ++k) sum *= sum;
  return sum;
}

// x^2.4 for x in [0, 1]: x^2 times the square of the fifth root, found by
// Newton's steps from 1 (which approach it from above).
double Pow24(double x) {
  if (x <= 0) return 0;
  double r = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double r2 = r * r;
    r = (4.0 * r + x / (r2 * r2)) / 5.0;
  }
  return x * x * r * r;
}

// The sRGB curve from an encoded value in [0, 1] to linear light.
double SrgbToLinear(double c) {
  if (c <= 0.04045) return c / 12.92;
  return Pow24((c + 0.055) / 1.055);
}

double Round(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// The profile of a row's pair of lines for a channel of this linear light
// (CrtPairProfile).
double PairProfile(double light, int position) {
  const double sigma = kSigmaDark + kSigmaBloom * light;
  const double d = -1.0 + (position + 0.5) / kSubLine;  // lines from the pair's top
  const double a = d - 0.5, b = d - 1.5;
  const double two_var = 2.0 * sigma * sigma;
  constexpr double kSqrtTwoPi = 2.5066282746310002;
  return light * (ExpMinus(a * a / two_var) + ExpMinus(b * b / two_var)) / (sigma * kSqrtTwoPi);
}

struct Tables {
  // linear[q][v]: a row's pair of lines at position q for channel value v,
  // in kOne units.
  std::array<std::array<std::uint16_t, 256>, kCrtPositions> pair{};
  // encode[l]: the 8-bit sRGB value nearest to linear light l (kOne units).
  std::array<std::uint8_t, kEncodeSize> encode{};
  // The horizontal blend's weight at each 64th of a pixel.
  std::array<std::uint8_t, kWeightOne> edge{};
};

const Tables& TheTables() {
  static const Tables tables = [] {
    Tables t;
    std::array<double, 256> light;
    for (int v = 0; v < 256; ++v) light[static_cast<std::size_t>(v)] = SrgbToLinear(v / 255.0);
    for (int q = 0; q < kCrtPositions; ++q)
      for (int v = 0; v < 256; ++v) {
        const double p = Round(kOne * PairProfile(light[static_cast<std::size_t>(v)], q));
        t.pair[static_cast<std::size_t>(q)][static_cast<std::size_t>(v)] =
            static_cast<std::uint16_t>(std::clamp(p, 0.0, 65535.0));
      }
    // Value v from the light where v - 0.5 ends, up to where v + 0.5 begins.
    int v = 0;
    double next = kOne * SrgbToLinear(0.5 / 255.0);
    for (int l = 0; l < kEncodeSize; ++l) {
      while (v < 255 && l >= next) {
        ++v;
        next = v < 255 ? kOne * SrgbToLinear((v + 0.5) / 255.0) : 1e300;
      }
      t.encode[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(v);
    }
    for (int f = 0; f < kWeightOne; ++f) {
      const double u = (f + 0.5) / kWeightOne;
      const double s = std::clamp((u - 0.5) / kEdge + 0.5, 0.0, 1.0);
      t.edge[static_cast<std::size_t>(f)] =
          static_cast<std::uint8_t>(Round(kWeightOne * s * s * (3.0 - 2.0 * s)));
    }
    return t;
  }();
  return tables;
}

// The visible run [start, start + length) of a picture `picture` long at
// `origin` in out_length.
void Visible(int out_length, int origin, int picture, int& start, int& length) {
  start = std::max(origin, 0);
  length = std::max(0, std::min(origin + picture, out_length) - start);
}

CrtLayout Layout(int out_width, int out_height, int px, int py, int pw, int ph) {
  CrtLayout layout;
  if (out_width <= 0 || out_height <= 0 || pw <= 0 || ph <= 0) return layout;
  layout.out_width = out_width;
  layout.out_height = out_height;
  layout.picture_width = pw;
  layout.picture_height = ph;
  Visible(out_width, px, pw, layout.x, layout.width);
  Visible(out_height, py, ph, layout.y, layout.height);

  std::array<int, kCrtPositions> slot_of;
  slot_of.fill(-1);
  layout.rows.resize(static_cast<std::size_t>(layout.height));
  for (int i = 0; i < layout.height; ++i) {
    const long long y = layout.y + i - py;  // the row within the picture
    // The row's centre in lines, in 32nds: (y + 0.5) * 400 / ph.
    const long long t = (2 * y + 1) * kBeamLines * kSubLine / (2LL * ph);
    CrtLayout::Row& row = layout.rows[static_cast<std::size_t>(i)];
    for (long long r = std::max(0LL, (t - 95 + 63) / 64); r <= std::min<long long>(kHeight - 1, (t + 32) / 64);
         ++r) {
      const long long q = t - 64 * r + 32;
      if (q < 0 || q >= kCrtPositions || row.count == 2) continue;
      int& slot = slot_of[static_cast<std::size_t>(q)];
      if (slot < 0) {
        slot = static_cast<int>(layout.positions.size());
        layout.positions.push_back(static_cast<std::uint8_t>(q));
      }
      row.source[row.count] = static_cast<std::uint16_t>(r);
      row.slot[row.count] = static_cast<std::uint8_t>(slot);
      ++row.count;
    }
  }

  const Tables& tables = TheTables();
  layout.columns.resize(static_cast<std::size_t>(layout.width));
  for (int i = 0; i < layout.width; ++i) {
    const long long x = layout.x + i - px;
    // The column's centre in source pixels, in 64ths: (x + 0.5) * 320 / pw - 0.5.
    const long long num = (2 * x + 1) * kWidth * kWeightOne - static_cast<long long>(kWeightOne) * pw;
    CrtLayout::Column& c = layout.columns[static_cast<std::size_t>(i)];
    if (num < 0) continue;  // left of the first pixel's centre: that pixel
    const long long u = num / (2LL * pw);
    long long first = u / kWeightOne;
    int weight = tables.edge[static_cast<std::size_t>(u % kWeightOne)];
    if (weight == kWeightOne) {
      ++first;
      weight = 0;
    }
    if (first >= kWidth - 1) {
      first = kWidth - 1;
      weight = 0;
    }
    c.first = static_cast<std::uint16_t>(first);
    c.weight = static_cast<std::uint8_t>(weight);
  }
  return layout;
}

inline std::uint32_t Encode(const std::array<std::uint8_t, kEncodeSize>& encode, std::uint64_t packed) {
  const auto lane = [&](int shift) {
    const auto l = static_cast<std::size_t>((packed >> shift) & (kEncodeSize - 1));
    return std::uint32_t{encode[l]};
  };
  return lane(0) << 16 | lane(kLaneBits) << 8 | lane(2 * kLaneBits);
}

// The same for a blend of packed sums weighted in 64ths (each lane 64 times
// too large). No lane's light reaches kEncodeSize (the pair table's largest
// entry, for full intensity, is under 16000; two rows' lines add up to
// under 17000 where they meet), so masking never changes a value: it only
// keeps every index inside the table.
inline std::uint32_t EncodeMixed(const std::array<std::uint8_t, kEncodeSize>& encode, std::uint64_t packed) {
  const auto lane = [&](int shift) {
    const auto l = static_cast<std::size_t>((packed >> (shift + 6)) & (kEncodeSize - 1));
    return std::uint32_t{encode[l]};
  };
  return lane(0) << 16 | lane(kLaneBits) << 8 | lane(2 * kLaneBits);
}

// Where each source column's output columns begin, plain at key 2 x and
// blended with the next one at 2 x + 1 (starts[key] .. starts[key + 1]),
// for columns in that order, as every layout made here has them; false,
// leaving starts empty, for columns in any other order.
bool ColumnStarts(std::span<const CrtLayout::Column> columns, std::vector<std::uint32_t>& starts) {
  starts.assign(2 * kWidth + 1, 0);
  std::size_t key = 0;
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::size_t k = 2 * std::size_t{columns[x].first} + (columns[x].weight > 0);
    if (k + 1 < key) {
      starts.clear();
      return false;
    }
    for (; key <= k; ++key) starts[key] = static_cast<std::uint32_t>(x);
  }
  for (; key < starts.size(); ++key) starts[key] = static_cast<std::uint32_t>(columns.size());
  return true;
}

// The columns of a picture a whole number of times as wide as the screen:
// between its edges each source column x in [from, to) has `plain` columns
// of its own colour and then `blends` blended with x + 1, by the same
// weights for every x.
struct Periodic {
  std::size_t from = 0, to = 0;  // empty: none
  std::size_t plain = 0;
  int blends = 0;
  std::array<std::uint64_t, 4> weights{};
};

Periodic FindPeriodic(std::span<const CrtLayout::Column> columns, const std::vector<std::uint32_t>& starts) {
  Periodic p;
  if (starts.empty()) return p;
  constexpr std::size_t kFrom = 1;  // the first column is clamped at the edge
  p.plain = starts[2 * kFrom + 1] - starts[2 * kFrom];
  const std::size_t blends = starts[2 * kFrom + 2] - starts[2 * kFrom + 1];
  if (blends > p.weights.size()) return p;
  for (std::size_t j = 0; j < blends; ++j) p.weights[j] = columns[starts[2 * kFrom + 1] + j].weight;
  std::size_t x = kFrom;
  for (bool same = true; same && x + 1 < kWidth; x += same) {
    same = starts[2 * x + 1] - starts[2 * x] == p.plain && starts[2 * x + 2] - starts[2 * x + 1] == blends;
    for (std::size_t j = 0; same && j < blends; ++j) same = columns[starts[2 * x + 1] + j].weight == p.weights[j];
  }
  if (x - kFrom < kWidth / 2) return Periodic{};  // not worth a loop of its own
  p.from = kFrom;
  p.to = x;
  p.blends = static_cast<int>(blends);
  return p;
}

// Columns [from, to) of a row from its sums and their colours, one by one.
void Columns(const Tables& tables, const std::uint64_t* sums, const std::uint32_t* encoded,
             const CrtLayout::Column* columns, std::size_t from, std::size_t to, std::uint32_t* out) {
  for (std::size_t x = from; x < to; ++x) {
    const std::uint32_t first = columns[x].first, weight = columns[x].weight;
    if (weight == 0) {
      out[x] = encoded[first];
    } else {
      const std::uint64_t mixed = sums[first] * (kWeightOne - weight) + sums[first + 1] * weight;
      out[x] = EncodeMixed(tables.encode, mixed);
    }
  }
}

// The same for the periodic columns, from the first one of p.from on.
template <int kBlends>
void PeriodicColumns(const Tables& tables, const std::uint64_t* sums, const std::uint32_t* encoded,
                     const Periodic& p, std::uint32_t* out) {
  for (std::size_t x = p.from; x < p.to; ++x) {
    const std::uint32_t colour = encoded[x];
    for (std::size_t j = 0; j < p.plain; ++j) *out++ = colour;
    const std::uint64_t s0 = sums[x], s1 = sums[x + 1];
    for (int j = 0; j < kBlends; ++j) {
      const std::uint64_t w = p.weights[static_cast<std::size_t>(j)];
      *out++ = EncodeMixed(tables.encode, s0 * (kWeightOne - w) + s1 * w);
    }
  }
}

// One row from its sums, column by column.
void RowByColumns(const Tables& tables, const std::uint64_t* sums, std::span<const CrtLayout::Column> columns,
                  const std::uint32_t* starts, const Periodic& p, std::uint32_t* encoded, std::uint32_t* out) {
  for (int x = 0; x < kWidth; ++x) encoded[x] = Encode(tables.encode, sums[x]);
  if (p.from == p.to) {
    Columns(tables, sums, encoded, columns.data(), 0, columns.size(), out);
    return;
  }
  const std::size_t begin = starts[2 * p.from], end = starts[2 * p.to];
  Columns(tables, sums, encoded, columns.data(), 0, begin, out);
  switch (p.blends) {
    case 0: PeriodicColumns<0>(tables, sums, encoded, p, out + begin); break;
    case 1: PeriodicColumns<1>(tables, sums, encoded, p, out + begin); break;
    case 2: PeriodicColumns<2>(tables, sums, encoded, p, out + begin); break;
    case 3: PeriodicColumns<3>(tables, sums, encoded, p, out + begin); break;
    default: PeriodicColumns<4>(tables, sums, encoded, p, out + begin); break;
  }
  Columns(tables, sums, encoded, columns.data(), end, columns.size(), out);
}

// Where a row's runs begin: runs of source columns whose colours are the
// same in both source rows `a` and `b` (the same row for a row of one), so
// that their sums are equal at every position; rgb holds the palette's
// colours without their top byte. Returns the number of runs, or kWidth for
// a row of noise.
constexpr std::size_t kNoisyAfter = 64;
std::size_t RunsOf(const std::uint8_t* a, const std::uint8_t* b, const std::uint32_t* rgb,
                   std::uint16_t* run_starts) {
  std::size_t runs = 0;
  std::uint64_t last = ~std::uint64_t{0};  // no colours: those have a clear top byte
  for (int x = 0; x < kWidth; ++x) {
    const std::uint64_t colours = rgb[a[x]] | std::uint64_t{rgb[b[x]]} << 32;
    run_starts[runs] = static_cast<std::uint16_t>(x);
    runs += colours != last;
    last = colours;
    // Rows that begin with a new colour almost every column (noise) are
    // not worth the rest of the count: they are drawn column by column.
    if (x == kNoisyAfter - 1 && runs * 8 > kNoisyAfter * 7) return kWidth;
  }
  return runs;
}

// A row in runs of equal sums, ca[a[x]] + cb[b[x]]. Equal neighbours blend
// to themselves ((64 - w) * s + w * s = 64 * s), so a run is one colour up
// to the blend into the next run. The colour is written in blocks of eight,
// left to right, the last block of a run reaching past it into columns that
// what follows writes again (never past the row's last column).
void RowInRuns(const Tables& tables, const std::uint8_t* a, const std::uint64_t* ca, const std::uint8_t* b,
               const std::uint64_t* cb, const std::uint16_t* run_starts, std::size_t runs,
               std::span<const CrtLayout::Column> columns, const std::uint32_t* starts, std::uint32_t* out) {
  const std::size_t width = columns.size();
  std::uint64_t next = ca[a[0]] + cb[b[0]];
  for (std::size_t k = 0; k < runs; ++k) {
    const std::uint64_t sum = next;
    const std::size_t from = run_starts[k];
    const std::size_t to = k + 1 < runs ? run_starts[k + 1] - 1u : kWidth - 1;
    const std::uint32_t colour = Encode(tables.encode, sum);
    const std::size_t begin = starts[2 * from], end = starts[2 * to + 1];
    if (end + 8 <= width) {
      for (std::size_t i = begin; i < end; i += 8)
        for (std::size_t j = 0; j < 8; ++j) out[i + j] = colour;
    } else {
      std::fill(out + begin, out + end, colour);
    }
    if (k + 1 == runs) break;
    next = ca[a[to + 1]] + cb[b[to + 1]];
    for (std::size_t i = starts[2 * to + 1]; i < starts[2 * to + 2]; ++i) {
      const std::uint64_t w = columns[i].weight;
      out[i] = EncodeMixed(tables.encode, sum * (kWeightOne - w) + next * w);
    }
  }
}

// No light: the second row's colours for a row of one source row.
constexpr std::array<std::uint64_t, 256> kNoLight{};

}  // namespace

const char* LookName(Look look) {
  switch (look) {
    case Look::Sharp: return "sharp";
    case Look::Crt: return "crt";
    case Look::Auto: return "auto";
  }
  return "sharp";
}

std::optional<Look> ParseLook(std::string_view name) {
  for (Look look : {Look::Sharp, Look::Crt, Look::Auto})
    if (name == LookName(look)) return look;
  return std::nullopt;
}

Look NextLook(Look look) {
  return look == Look::Sharp ? Look::Crt : look == Look::Crt ? Look::Auto : Look::Sharp;
}

bool UsesCrt(Look look, int picture_height) {
  return look == Look::Crt ||
         (look == Look::Auto && picture_height >= kAutoCrtPixelsPerLine * kBeamLines);
}

double CrtLinear(int value) { return SrgbToLinear(std::clamp(value, 0, 255) / 255.0); }

double CrtPairProfile(int value, int position) { return PairProfile(CrtLinear(value), position); }

CrtLayout MakeCrtLayout(int out_width, int out_height, ScaleMode mode) {
  const PicturePlace p = PlacePicture(out_width, out_height, mode);
  return Layout(out_width, out_height, p.x, p.y, p.width, p.height);
}

CrtLayout MakeCrtPicture(int width, int height) { return Layout(width, height, 0, 0, width, height); }

bool CrtFrame(const CrtLayout& layout, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint32_t, 256> palette, std::span<std::uint32_t> pixels,
              int pitch_pixels, CrtScratch& scratch) {
  const int ow = layout.out_width, oh = layout.out_height;
  if (ow <= 0 || oh <= 0) return true;
  if (!HoldsBuffer(pixels, pitch_pixels, ow, oh)) return false;
  if (layout.x < 0 || layout.y < 0 || layout.x + layout.width > ow || layout.y + layout.height > oh ||
      layout.rows.size() != static_cast<std::size_t>(layout.height) ||
      layout.columns.size() != static_cast<std::size_t>(layout.width))
    return false;
  const std::size_t slots = layout.positions.size();
  for (const CrtLayout::Row& row : layout.rows)
    for (int k = 0; k < row.count; ++k)
      if (row.slot[static_cast<std::size_t>(k)] >= slots || row.source[static_cast<std::size_t>(k)] >= kHeight)
        return false;
  for (const CrtLayout::Column& c : layout.columns)
    if (c.first >= kWidth || c.weight >= kWeightOne || (c.weight > 0 && c.first + 1 >= kWidth)) return false;
  for (std::uint8_t q : layout.positions)
    if (q >= kCrtPositions) return false;

  const Tables& tables = TheTables();
  // This frame's colours at every position the layout uses, unless the
  // frame before had the same palette and positions.
  if (!scratch.colours_made || scratch.colours.size() != slots * 256 ||
      !std::equal(palette.begin(), palette.end(), scratch.colours_palette.begin()) ||
      scratch.colours_positions != layout.positions) {
    scratch.colours_made = false;
    scratch.colours.resize(slots * 256);
    for (std::size_t s = 0; s < slots; ++s) {
      const auto& pair = tables.pair[layout.positions[s]];
      std::uint64_t* out = scratch.colours.data() + s * 256;
      for (std::size_t c = 0; c < 256; ++c) {
        const std::uint32_t p = palette[c];
        out[c] = std::uint64_t{pair[p >> 16 & 0xFF]} | std::uint64_t{pair[p >> 8 & 0xFF]} << kLaneBits |
                 std::uint64_t{pair[p & 0xFF]} << (2 * kLaneBits);
      }
    }
    std::copy(palette.begin(), palette.end(), scratch.colours_palette.begin());
    scratch.colours_positions = layout.positions;
    scratch.colours_made = true;
  }

  const std::span<const CrtLayout::Column> columns(layout.columns);
  const bool in_runs = ColumnStarts(columns, scratch.starts);
  const Periodic periodic = FindPeriodic(columns, scratch.starts);
  scratch.sums.resize(kWidth);
  scratch.encoded.resize(kWidth);
  scratch.run_starts.resize(kWidth);
  std::uint64_t* sums = scratch.sums.data();
  std::array<std::uint32_t, 256> rgb;
  for (std::size_t c = 0; c < 256; ++c) rgb[c] = palette[c] & 0xFFFFFFu;
  // The runs of the source rows last looked at, for the output rows that
  // follow with the same ones.
  std::size_t runs = 0;
  std::array<int, 2> runs_of = {-1, -1};

  const auto pitch = static_cast<std::size_t>(pitch_pixels);
  for (int y = 0; y < oh; ++y) {
    std::uint32_t* out = PictureRow(layout, pixels, pitch, y);
    if (!out) continue;
    const CrtLayout::Row& taps = layout.rows[static_cast<std::size_t>(y - layout.y)];
    if (taps.count == 0) {
      std::fill_n(out, columns.size(), 0u);
      continue;
    }
    const std::uint8_t* a = screen.data() + static_cast<std::size_t>(taps.source[0]) * kWidth;
    const std::uint64_t* ca = scratch.colours.data() + static_cast<std::size_t>(taps.slot[0]) * 256;
    const std::uint8_t* b = a;
    const std::uint64_t* cb = kNoLight.data();
    if (taps.count == 2) {
      b = screen.data() + static_cast<std::size_t>(taps.source[1]) * kWidth;
      cb = scratch.colours.data() + static_cast<std::size_t>(taps.slot[1]) * 256;
    }
    if (in_runs) {
      const std::array<int, 2> rows = {taps.source[0], taps.count == 2 ? taps.source[1] : -1};
      if (rows != runs_of) {
        runs = RunsOf(a, b, rgb.data(), scratch.run_starts.data());
        runs_of = rows;
      }
      // Runs pay while they are at least a few pixels long on average;
      // shorter ones, as in noise, are drawn column by column.
      if (4 * runs <= 3 * kWidth) {
        RowInRuns(tables, a, ca, b, cb, scratch.run_starts.data(), runs, columns, scratch.starts.data(), out);
        continue;
      }
    }
    if (taps.count == 1) {
      for (int x = 0; x < kWidth; ++x) sums[x] = ca[a[x]];
    } else {
      for (int x = 0; x < kWidth; ++x) sums[x] = ca[a[x]] + cb[b[x]];
    }
    RowByColumns(tables, sums, columns, scratch.starts.data(), periodic, scratch.encoded.data(), out);
  }
  return true;
}

}  // namespace intro
