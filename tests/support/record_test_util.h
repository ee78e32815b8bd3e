// record_test_util.h -- for the recorder's tests: a file-size limit, reads
// back an indexed PNG's header, palette, pixels and chunk names, and a song
// that writes a known soundtrack along the virtual clock, as the recorded music
// does.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/audio.h"
#include "music/music.h"
#include "base/virtual_clock.h"
#include "support/temp_dir.h"

namespace intro::test {

// Runs fn with writes past limit bytes of any one file failing (EFBIG), as
// on a full disk.
template <typename Fn>
void WithFileSizeLimit(rlim_t limit, Fn fn) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit cut = old;
  cut.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
  fn();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
}

struct IndexedPng {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> pixels;
  std::vector<std::string> chunks;  // in file order
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace detail {

struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at;
};

extern "C" inline void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "short file");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

inline bool DecodeInto(png_structp png, png_infop info, Reader& reader, IndexedPng& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &reader, ReadPngBytes);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  out.interlace = png_get_interlace_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count))
    for (int i = 0; i < count; ++i)
      out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  png_bytepp rows = png_get_rows(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  for (std::uint32_t y = 0; y < out.height; ++y)
    out.pixels.insert(out.pixels.end(), rows[y], rows[y] + stride);
  return true;
}

}  // namespace detail

inline IndexedPng DecodePng(const std::vector<std::uint8_t>& bytes) {
  IndexedPng out;
  // Chunk names straight from the bytes: length, type, data, CRC.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) |
                                 (bytes[at + 2] << 8) | bytes[at + 3];
    out.chunks.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    at += 12 + std::size_t{length};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  detail::Reader reader{&bytes, 0};
  out.ok = detail::DecodeInto(png, info, reader, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

inline IndexedPng ReadPng(const std::filesystem::path& path) { return DecodePng(ReadBytes(path)); }

// Wraps a song (or none: order = frames / 10, row = frames % 64) and, before
// every call, renders the soundtrack up to the clock into the sink, as the
// recorded music does. Sample n is (n, -n) modulo 2^16.
class ToneMusic : public Music {
 public:
  ToneMusic(const VirtualClock& clock, AudioSink& sink, std::unique_ptr<Music> song = nullptr)
      : clock_(clock), sink_(sink), song_(std::move(song)) {}
  void SetPosition(std::int16_t n) override {
    Render();
    if (song_) song_->SetPosition(n);
  }
  MusicInfo GetInfo() override {
    Render();
    if (song_) return song_->GetInfo();
    return {static_cast<std::uint16_t>(clock_.frames / 10),
            static_cast<std::uint16_t>(clock_.frames % 64)};
  }
  void Stop() override {
    Render();
    if (song_) song_->Stop();
  }

 private:
  void Render() {
    std::vector<std::int16_t> out;
    for (const std::int64_t end = clock_.SampleAt(48000); rendered_ < end; ++rendered_) {
      out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(rendered_)));
      out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(-rendered_)));
    }
    if (!out.empty()) sink_.Write(out);
  }
  const VirtualClock& clock_;
  AudioSink& sink_;
  std::unique_ptr<Music> song_;
  std::int64_t rendered_ = 0;
};

}  // namespace intro::test
