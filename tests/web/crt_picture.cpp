// crt_picture.cpp -- crt_picture FRAME W H OUT: the desktop's CRT look of a
// frame, for the page test to hold the page's picture to. FRAME is 320 x 200
// RGBA (256000 bytes, as the page presents it); OUT gets the W x H picture as
// RGBA.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <vector>

#include "platform/crt_look.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: crt_picture FRAME W H OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  if (rgba.size() != intro::kScreenBytes * 4 || w <= 0 || h <= 0) {
    std::cerr << "crt_picture: a 256000-byte frame and a size are needed\n";
    return 2;
  }
  std::array<std::uint8_t, intro::kScreenBytes> screen{};
  std::array<std::uint32_t, 256> palette{};
  std::map<std::uint32_t, int> index;
  for (std::size_t i = 0; i < intro::kScreenBytes; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgba.data()) + 4 * i;
    const std::uint32_t rgb = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    auto [at, added] = index.emplace(rgb, static_cast<int>(index.size()));
    if (at->second > 255) {
      std::cerr << "crt_picture: more than 256 colours\n";
      return 1;
    }
    palette[static_cast<std::size_t>(at->second)] = rgb;
    screen[i] = static_cast<std::uint8_t>(at->second);
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  intro::CrtScratch scratch;
  if (!intro::CrtFrame(intro::MakeCrtPicture(w, h), screen, palette, pixels, w, scratch)) return 1;
  std::vector<unsigned char> out;
  out.reserve(pixels.size() * 4);
  for (const std::uint32_t p : pixels) out.insert(out.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p), 255});
  std::ofstream(argv[4], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return 0;
}
