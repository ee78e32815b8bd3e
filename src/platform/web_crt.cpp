// web_crt.cpp -- the CRT look for the page: the page hands over the frame it
// shows (320 x 200 RGBA, as presented) and gets the model's picture back at
// the size it draws it, RGBA, from the same code as the desktop window, so
// the page's pixels are the window's for the same picture size.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/crt_look.h"

namespace {

std::array<std::uint8_t, intro::kScreenBytes * 4> input;
std::vector<std::uint32_t> output;
intro::CrtLayout layout;
intro::CrtScratch scratch;

}  // namespace

// Where the page writes the frame's 256000 bytes.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint8_t* intro_crt_input() { return input.data(); }

// The frame in the input drawn as a width x height CRT picture: width *
// height RGBA pixels, valid until the next call; null for a size out of
// range or a frame of more than 256 colours (never one the show made).
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* intro_crt_picture(int width, int height) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  // The frame's colours back into indices and a palette: an open-addressed
  // table of 512 slots for at most 256 colours.
  std::array<std::uint8_t, intro::kScreenBytes> screen;
  std::array<std::uint32_t, 256> palette{};
  std::array<std::uint32_t, 512> keys;
  std::array<std::uint8_t, 512> values{};
  keys.fill(0xFFFFFFFFu);
  int colours = 0;
  for (std::size_t i = 0; i < intro::kScreenBytes; ++i) {
    const std::uint8_t* p = input.data() + 4 * i;
    const std::uint32_t rgb = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    std::size_t slot = (rgb * 2654435761u) >> 23;
    while (keys[slot] != rgb && keys[slot] != 0xFFFFFFFFu) slot = (slot + 1) & 511;
    if (keys[slot] != rgb) {
      if (colours == 256) return nullptr;
      keys[slot] = rgb;
      values[slot] = static_cast<std::uint8_t>(colours);
      palette[static_cast<std::size_t>(colours++)] = rgb;
    }
    screen[i] = values[slot];
  }
  if (layout.out_width != width || layout.out_height != height) layout = intro::MakeCrtPicture(width, height);
  output.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!intro::CrtFrame(layout, screen, palette, output, width, scratch)) return nullptr;
  // 0x00RRGGBB to R, G, B, 255 in memory.
  for (std::uint32_t& p : output) p = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
  return reinterpret_cast<const std::uint8_t*>(output.data());
}
