/*
 * Streams interleaved 16-bit PCM into a WAV file. Open puts down a header with a data size of
 * zero, Write appends samples behind it, and Close writes the header again at offset 0 with the
 * size that reached the disk. Until then the header doesn't count the samples. Frame counts and
 * sizes come from the byte counts of file_, less the header.
 */
#include "record/wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace intro {
namespace {

// Bytes the 32-bit RIFF size can cover after the 8 bytes of "RIFF" and itself.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// Low byte first whatever the host's order, as WAV requires: 0x1234 is stored as 34 12. Bits above
// the lowest 16 are dropped.
void PutU16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
  PutU16(at, v & 0xFFFF);
  PutU16(at + 2, v >> 16);
}

// The canonical 44-byte header: RIFF, a 16-byte "fmt " chunk for PCM, "data".
std::array<std::uint8_t, kWavHeaderBytes> Header(int rate, int channels,
                                                 std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  const std::uint32_t block = static_cast<std::uint32_t>(channels) * 2;
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so with no data it is 36.
  PutU32(&h[4], data_bytes + static_cast<std::uint32_t>(kWavHeaderBytes - 8));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutU32(&h[16], 16);
  PutU16(&h[20], 1);  // PCM
  PutU16(&h[22], static_cast<std::uint32_t>(channels));
  PutU32(&h[24], static_cast<std::uint32_t>(rate));
  // Bytes per second: 48000 Hz stereo has a block of 4 and gives 192000.
  PutU32(&h[28], static_cast<std::uint32_t>(rate) * block);
  PutU16(&h[32], block);
  PutU16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  PutU32(&h[40], data_bytes);
  return h;
}

}  // namespace

bool WavWriter::Open(const std::string& path, int rate, int channels) {
  path_ = path;
  rate_ = rate;
  channels_ = channels;
  frames_ = 0;
  error_.clear();
  return file_.Open(path) && file_.Write(Header(rate, channels, 0));
}

bool WavWriter::Write(std::span<const std::int16_t> interleaved) {
  if (failed() || !file_.is_open()) return false;
  const std::uint64_t bytes = interleaved.size() * 2;
  // Checked before anything is written, so a refused block adds no bytes, and in 64 bits, so the
  // sum can't wrap. This limit also lets Close narrow the data size to 32 bits.
  if (file_.bytes_written() - kWavHeaderBytes + bytes > kMaxDataBytes) {
    error_ = path_ + ": the soundtrack passes the 4 GiB that a WAV file can hold";
    return false;
  }
  bool ok;
  if constexpr (std::endian::native == std::endian::little) {
    ok = file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(interleaved.data()),
                               static_cast<std::size_t>(bytes)));
  } else {
    std::vector<std::uint8_t> le(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < interleaved.size(); ++i)
      PutU16(&le[2 * i], static_cast<std::uint16_t>(interleaved[i]));
    ok = file_.Write(le);
  }
  if (ok) frames_ += interleaved.size() / static_cast<std::size_t>(channels_);
  return ok;
}

bool WavWriter::Flush() { return file_.Flush() && !failed(); }

std::uint64_t WavWriter::frames_on_disk() const {
  const std::uint64_t block = static_cast<std::uint64_t>(channels_) * 2;
  const std::uint64_t bytes = file_.bytes_on_disk();
  // The division drops a partly written frame: 1050 bytes of stereo are (1050 - 44) / 4 = 251
  // frames.
  return bytes > kWavHeaderBytes ? (bytes - kWavHeaderBytes) / block : 0;
}

bool WavWriter::Truncate(std::uint64_t frames) {
  if (!file_.is_open()) return false;
  const std::uint64_t block = static_cast<std::uint64_t>(channels_) * 2;
  // Flushed first so that buffered samples count in frames_on_disk, which caps the request:
  // Truncate can shorten the file but not extend it.
  if (!failed()) file_.Flush();
  frames = std::min(frames, frames_on_disk());
  if (!file_.Truncate(kWavHeaderBytes + frames * block)) return false;
  frames_ = frames_on_disk();
  return true;
}

bool WavWriter::Close() {
  if (!file_.is_open()) return !failed();
  file_.Flush();
  // After a failure the sizes cover the whole frames that are on the disk.
  const std::uint64_t block = static_cast<std::uint64_t>(channels_) * 2;
  std::uint64_t data = file_.bytes_on_disk() > kWavHeaderBytes
                           ? file_.bytes_on_disk() - kWavHeaderBytes
                           : 0;
  // With stereo, 10 data bytes are declared as 8.
  data -= data % block;
  file_.Patch(0, Header(rate_, channels_, static_cast<std::uint32_t>(data)));
  const bool closed = file_.Close();
  // A Write refused for size makes Close return false even when the file itself closes well.
  return closed && error_.empty();
}

}  // namespace intro
