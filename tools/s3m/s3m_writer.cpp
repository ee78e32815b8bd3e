// s3m_writer.cpp -- the Scream Tracker 3.20 file layout, little-endian:
//   0x00 header (0x60 bytes, "SCRM" at 0x2C)
//   0x60 orders (count padded to even with kOrderEnd), instrument and pattern
//        parapointers (16-bit, in 16-byte paragraphs), default pan table
//   then, each at a paragraph boundary: instrument headers (0x50 bytes, type 1,
//   "SCRS"), packed patterns (each led by its length word), sample data.
// Samples are stored unsigned (header ffi = 2): 8-bit as the high byte of the
// 16-bit value + 128, 16-bit as value + 32768.
#include "s3m/s3m_writer.h"

#include <algorithm>
#include <stdexcept>

namespace s3m {
namespace {

constexpr int kMaxChannels = 16;

class Bytes {
 public:
  std::vector<std::uint8_t> data;

  std::size_t size() const { return data.size(); }
  void U8(int v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) {
    U8(static_cast<int>(v & 0xFF));
    U8(static_cast<int>((v >> 8) & 0xFF));
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::string& s, std::size_t field) {  // zero-padded, zero-ended
    for (std::size_t i = 0; i < field; ++i) U8(i + 1 < field && i < s.size() ? s[i] : 0);
  }
  void Tag(const char* tag) {
    for (int i = 0; i < 4; ++i) U8(tag[i]);
  }
  void Align() {
    while (data.size() % 16 != 0) U8(0);
  }
  void Put16(std::size_t at, unsigned v) {
    data[at] = static_cast<std::uint8_t>(v & 0xFF);
    data[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
};

// The paragraph number of a paragraph-aligned offset, for a 16-bit field.
unsigned Paragraph16(std::size_t offset) {
  const std::size_t paragraph = offset / 16;
  if (paragraph > 0xFFFF) throw std::length_error("s3m: pattern data past the 1 MiB reach");
  return static_cast<unsigned>(paragraph);
}

bool IsEmpty(const Cell& c) {
  return c.note == kNoNote && c.instrument == 0 && c.volume == kNoVolume && c.effect == 0 &&
         c.param == 0;
}

void PackPattern(const Pattern& pattern, int channels, Bytes& out) {
  const std::size_t start = out.size();
  out.U16(0);  // length word, filled in below; it counts itself
  for (const auto& row : pattern.rows) {
    const int used = std::min(channels, static_cast<int>(row.size()));
    for (int ch = 0; ch < used; ++ch) {
      const Cell& c = row[static_cast<std::size_t>(ch)];
      if (IsEmpty(c)) continue;
      int what = ch;
      if (c.note != kNoNote || c.instrument != 0) what |= 0x20;
      if (c.volume != kNoVolume) what |= 0x40;
      if (c.effect != 0 || c.param != 0) what |= 0x80;
      out.U8(what);
      if (what & 0x20) {
        out.U8(c.note);
        out.U8(c.instrument);
      }
      if (what & 0x40) out.U8(c.volume);
      if (what & 0x80) {
        out.U8(c.effect);
        out.U8(c.param);
      }
    }
    out.U8(0);  // end of row
  }
  const std::size_t length = out.size() - start;
  if (length > 0xFFFF) throw std::length_error("s3m: packed pattern over 64 KiB");
  out.Put16(start, static_cast<unsigned>(length));
}

void WriteSampleData(const Sample& sample, Bytes& out) {
  for (const std::int16_t v : sample.data) {
    if (sample.sixteen_bit) {
      out.U16(static_cast<unsigned>(v + 32768));
    } else {
      out.U8((v >> 8) + 128);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> Write(const Module& module) {
  const int channels = std::clamp(module.channels, 1, kMaxChannels);
  std::vector<std::uint8_t> orders = module.orders;
  if (orders.size() % 2 != 0) orders.push_back(kOrderEnd);
  if (orders.size() > 0xFFFF || module.patterns.size() > 0xFFFF ||
      module.samples.size() > 0xFFFF) {
    throw std::length_error("s3m: too many orders, patterns or samples");
  }

  Bytes out;
  out.Text(module.title, 28);
  out.U8(0x1A);
  out.U8(16);  // type: ST3 module
  out.U16(0);
  out.U16(static_cast<unsigned>(orders.size()));
  out.U16(static_cast<unsigned>(module.samples.size()));
  out.U16(static_cast<unsigned>(module.patterns.size()));
  out.U16(0);       // flags
  out.U16(0x1320);  // created with Scream Tracker 3.20
  out.U16(2);       // ffi: unsigned samples
  out.Tag("SCRM");
  out.U8(module.global_volume);
  out.U8(module.initial_speed);
  out.U8(module.initial_tempo);
  out.U8(module.master_volume);
  out.U8(0);    // ultra click removal
  out.U8(252);  // the default pan table below is valid
  for (int i = 0; i < 8; ++i) out.U8(0);
  out.U16(0);  // no special data
  // Channel settings: L1, R1, L2, R2, ... (0-7 left, 8-15 right); 255 unused.
  for (int ch = 0; ch < 32; ++ch) {
    if (ch >= channels) {
      out.U8(255);
    } else {
      out.U8(ch % 2 == 0 ? ch / 2 : 8 + ch / 2);
    }
  }

  for (const std::uint8_t o : orders) out.U8(o);
  const std::size_t instrument_pointers = out.size();
  for (std::size_t i = 0; i < module.samples.size(); ++i) out.U16(0);
  const std::size_t pattern_pointers = out.size();
  for (std::size_t i = 0; i < module.patterns.size(); ++i) out.U16(0);
  // Default pan: 0x20 marks the entry valid; 3 is left, 12 right.
  for (int ch = 0; ch < 32; ++ch) out.U8(ch < channels ? (0x20 | (ch % 2 == 0 ? 3 : 12)) : 0);

  out.Align();
  std::vector<std::size_t> instrument_at;
  for (std::size_t i = 0; i < module.samples.size(); ++i) {
    const Sample& s = module.samples[i];
    instrument_at.push_back(out.size());
    out.Put16(instrument_pointers + 2 * i, Paragraph16(out.size()));
    const auto length = static_cast<std::uint32_t>(s.data.size());
    out.U8(1);  // sampled instrument
    out.Text("", 12);
    out.U8(0);  // data pointer (24-bit paragraph), filled in below
    out.U16(0);
    out.U32(length);
    out.U32(s.loop ? std::min(s.loop_start, length) : 0);
    out.U32(s.loop ? std::min(s.loop_end, length) : 0);
    out.U8(std::min<int>(s.volume, 64));
    out.U8(0);
    out.U8(0);  // not packed
    out.U8((s.loop ? 1 : 0) | (s.sixteen_bit ? 4 : 0));
    out.U32(s.c2spd);
    for (int k = 0; k < 12; ++k) out.U8(0);
    out.Text(s.name, 28);
    out.Tag("SCRS");
  }

  for (std::size_t i = 0; i < module.patterns.size(); ++i) {
    out.Align();
    out.Put16(pattern_pointers + 2 * i, Paragraph16(out.size()));
    PackPattern(module.patterns[i], channels, out);
  }

  for (std::size_t i = 0; i < module.samples.size(); ++i) {
    out.Align();
    const std::size_t paragraph = out.size() / 16;
    if (paragraph > 0xFFFFFF) throw std::length_error("s3m: sample data past the 256 MiB reach");
    out.data[instrument_at[i] + 0x0D] = static_cast<std::uint8_t>(paragraph >> 16);
    out.Put16(instrument_at[i] + 0x0E, static_cast<unsigned>(paragraph & 0xFFFF));
    WriteSampleData(module.samples[i], out);
  }
  out.Align();
  return std::move(out.data);
}

}  // namespace s3m
