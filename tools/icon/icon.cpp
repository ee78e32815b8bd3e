// icon.cpp -- makes the program's icon from a recorded frame:
//   intro_icon IN.png OUT.png X Y W H SIZE
// reads IN (any PNG libpng reads; the recorder's are palette-indexed), takes
// the rectangle of W x H source pixels at (X, Y), and writes it as a SIZE x
// SIZE 8-bit RGB PNG. Each output pixel is the area-weighted mean of the
// source pixels it covers (a box filter), so a rectangle with W:H = 6:5 comes
// out square as the picture looked on a 4:3 screen. The same input gives the
// same bytes: no time or text chunks are written.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "intro_icon: %s\n", what.c_str());
  return 1;
}

bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 65535) return false;
  value = static_cast<int>(v);
  return true;
}

// The share of source cell [i, i + 1) inside [a, b).
double Overlap(int i, double a, double b) {
  const double lo = std::fmax(a, i), hi = std::fmin(b, i + 1.0);
  return hi > lo ? hi - lo : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) return Fail("usage: intro_icon IN.png OUT.png X Y W H SIZE");
  int x0 = 0, y0 = 0, w = 0, h = 0, size = 0;
  if (!ParseInt(argv[3], x0) || !ParseInt(argv[4], y0) || !ParseInt(argv[5], w) ||
      !ParseInt(argv[6], h) || !ParseInt(argv[7], size) || w == 0 || h == 0 || size == 0)
    return Fail("X Y W H SIZE are whole numbers, W, H and SIZE above 0");

  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) return Fail(std::string(argv[1]) + ": " + in.message);
  in.format = PNG_FORMAT_RGB;
  std::vector<png_byte> src(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, src.data(), 0, nullptr)) {
    const std::string message = in.message;
    png_image_free(&in);
    return Fail(std::string(argv[1]) + ": " + message);
  }
  const int width = static_cast<int>(in.width), height = static_cast<int>(in.height);
  if (x0 + w > width || y0 + h > height)
    return Fail("the rectangle leaves the " + std::to_string(width) + " x " + std::to_string(height) +
                " picture");

  std::vector<png_byte> out(static_cast<std::size_t>(size) * size * 3);
  const double sx = static_cast<double>(w) / size, sy = static_cast<double>(h) / size;
  for (int oy = 0; oy < size; ++oy) {
    const double ya = y0 + oy * sy, yb = y0 + (oy + 1) * sy;
    for (int ox = 0; ox < size; ++ox) {
      const double xa = x0 + ox * sx, xb = x0 + (ox + 1) * sx;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int y = static_cast<int>(ya); y < yb && y < height; ++y) {
        const double wy = Overlap(y, ya, yb);
        for (int x = static_cast<int>(xa); x < xb && x < width; ++x) {
          const double wxy = wy * Overlap(x, xa, xb);
          const png_byte* p = &src[(static_cast<std::size_t>(y) * width + x) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += wxy * p[c];
          weight += wxy;
        }
      }
      png_byte* q = &out[(static_cast<std::size_t>(oy) * size + ox) * 3];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<png_byte>(std::lround(sum[c] / weight));
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, argv[2], 0, out.data(), 0, nullptr))
    return Fail(std::string(argv[2]) + ": " + image.message);
  return 0;
}
