/*
 * Encodes 8-bit palette pictures as PNG in memory with libpng. EncodeIndexedPng checks the size,
 * owns the libpng structures and the output, and lets EncodeInto make the calls that can fail. One
 * Sink serves the callbacks both as the place for the bytes and as the place for the error text.
 */
#include "record/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace intro {
namespace {

// libpng reports errors by longjmp back to EncodeInto; nothing between the
// setjmp and here owns a resource, and the output vector lives in the caller.
struct Sink {
  std::vector<std::uint8_t>* out;
  char message[200];
};

// libpng requires that an error handler does not return, hence the jump. The text is first copied
// into the Sink, which outlives it, and is cut to 199 characters.
extern "C" void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// A C++ exception must not travel through libpng's C frames, so a failed insert is caught here and
// turned into a libpng error.
extern "C" void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  // png_error longjmps: never from inside the handler, which has to end first.
  bool out_of_memory = false;
  try {
    sink->out->insert(sink->out->end(), data, data + size);
  } catch (...) {
    out_of_memory = true;
  }
  if (out_of_memory) png_error(png, "out of memory");
}

// A vector has nothing to flush, but passing null would make libpng use its own flush, which
// expects a FILE*.
extern "C" void OnPngFlush(png_structp) {}

bool EncodeInto(png_structp png, png_infop info, Sink& sink, const std::uint8_t* pixels,
                int width, int height, const RgbPalette& palette, const PngSettings& settings) {
  // Yields 0 at first and nonzero when OnPngError jumps back, so a failure in any call below comes
  // out as false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &sink, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  png_set_PLTE(png, info, colours, 256);
  // Palette indices are labels, not brightness levels, so differences between neighbours seldom
  // compress better than the indices themselves.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, settings.zlib_level);
  png_set_compression_strategy(png, settings.rle ? Z_RLE : Z_DEFAULT_STRATEGY);
  // One IDAT chunk for a whole 320 x 200 picture.
  png_set_compression_buffer_size(png, 1 << 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(std::span<const std::uint8_t> pixels, int width,
                                           int height, const RgbPalette& palette,
                                           const PngSettings& settings, std::string& error) {
  std::vector<std::uint8_t> out;
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    error = "picture size does not match its pixels";
    return out;
  }
  // For 320 x 200 this reserves 64000 / 2 + 2048 = 34048 bytes; a larger result just grows the
  // vector.
  out.reserve(pixels.size() / 2 + 2048);
  Sink sink{&out, {}};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng: out of memory";
    out.clear();
    return out;
  }
  const bool ok = EncodeInto(png, info, sink, pixels.data(), width, height, palette, settings);
  // Reached after success and after a jump alike, so the structures are freed on both paths.
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    error = std::string("libpng: ") + sink.message;
    out.clear();
  }
  return out;
}

}  // namespace intro
