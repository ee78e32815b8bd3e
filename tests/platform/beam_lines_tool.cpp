// beam_lines_tool.cpp -- beam_lines_tool XWD [XWD2 | --ppm OUT]: what the window test
// measures of an X screen as Xvfb's -fbdir keeps it (a 32-bit XWD image):
// prints "strength S peaks P lit L" for the largest 4:3 picture centred on
// the screen (the beam lines' component against its neighbourhood, the
// peaks down the picture's column at a tenth of its width, the share of
// pixels that are not black); with XWD2, also "same" or "differ N" for the
// two screens' pixels; with --ppm, the screen written to OUT as a binary
// PPM (for tools/shots/make_looks.sh).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/cpu_scaler.h"
#include "support/beam_lines.h"

namespace {

struct Screen {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
};

std::uint32_t Big(const std::vector<unsigned char>& d, std::size_t at) {
  return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 | std::uint32_t{d[at + 2]} << 8 | d[at + 3];
}

bool Read(const char* path, Screen& s) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  const std::uint32_t header = Big(d, 0), width = Big(d, 16), height = Big(d, 20), bpp = Big(d, 44),
                      line = Big(d, 48), colours = Big(d, 76);
  const std::size_t at = header + std::size_t{colours} * 12;
  if (bpp != 32 || width == 0 || height == 0 || at + std::size_t{line} * height > d.size()) return false;
  s.w = static_cast<int>(width);
  s.h = static_cast<int>(height);
  s.pixels.resize(std::size_t{width} * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t p = at + y * line + 4 * x;  // little-endian words
      s.pixels[y * width + x] = std::uint32_t{d[p]} | std::uint32_t{d[p + 1]} << 8 | std::uint32_t{d[p + 2]} << 16;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Screen a, b;
  if (argc == 4 && std::string(argv[2]) == "--ppm") {
    if (!Read(argv[1], a)) return 2;
    std::ofstream out(argv[3], std::ios::binary);
    out << "P6 " << a.w << " " << a.h << " 255\n";
    for (std::uint32_t p : a.pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
    return out ? 0 : 1;
  }
  if (argc < 2 || !Read(argv[1], a) || (argc > 2 && !Read(argv[2], b))) {
    std::fprintf(stderr, "usage: beam_lines_tool XWD [XWD2] (32-bit XWD images)\n");
    return 2;
  }
  const intro::PicturePlace p = intro::PlacePicture(a.w, a.h, intro::ScaleMode::Sharp);
  const double strength =
      intro::test::BeamLineStrength(intro::test::RowMeans(a.pixels, a.w, p.x, p.y, p.width, p.height));
  const int peaks = intro::test::ColumnPeaks(a.pixels, a.w, p.x + p.width / 10, p.y, p.height);
  std::size_t lit = 0;
  for (std::uint32_t px : a.pixels) lit += (px & 0xF0F0F0u) != 0;
  std::printf("strength %.1f peaks %d lit %.3f", strength, peaks, static_cast<double>(lit) / a.pixels.size());
  if (argc > 2) {
    std::size_t differ = a.pixels.size() == b.pixels.size() ? 0 : a.pixels.size();
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
    if (differ == 0) std::printf(" same");
    else std::printf(" differ %zu", differ);
  }
  std::printf("\n");
  return 0;
}
