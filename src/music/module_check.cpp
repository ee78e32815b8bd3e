/*
 * Loads a module file into memory, checks that the tables, patterns and samples it announces fit
 * in its bytes, and turns jump targets into playable order entries. ModulePlayer::OpenFile hands
 * the bytes from ReadModuleFile to Open, which runs CheckModule before the library parses them and
 * keeps the order list it fills in. ResolvePosition later works on that list. No state is kept
 * here between calls.
 */
#include "music/module_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace intro {
namespace {

constexpr std::uint64_t kHeaderBytes = 0x60;
constexpr std::uint64_t kInstrumentBytes = 0x50;

// Little-endian and without a bounds check: the caller must have shown that at + 1 lies inside b.
std::uint64_t U16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return b[at] | (std::uint64_t{b[at + 1]} << 8);
}

std::uint64_t U32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

}  // namespace

std::string ReadModuleFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kErrorNoFile : kErrorOpenFailed;
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return kErrorReadFailed;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegularFile;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxModuleBytes) return kErrorFileTooLarge;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  // Read to the end, but never past the bound: the file may grow meanwhile.
  std::uint8_t chunk[65536];
  for (;;) {
    // One byte more than the bound may be read, so that a file grown past it is noticed below
    // instead of being cut short.
    const std::uint64_t room = kMaxModuleBytes + 1 - bytes.size();
    const ssize_t got = ::read(fd, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      bytes.clear();
      return kErrorReadFailed;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kMaxModuleBytes) {
      bytes.clear();
      return kErrorFileTooLarge;
    }
  }
  return {};
}

std::string CheckModule(std::span<const std::uint8_t> b, std::vector<std::uint8_t>* orders) {
  const std::uint64_t size = b.size();
  if (size < kHeaderBytes) return kErrorEndOfFile;
  if (std::memcmp(b.data() + 0x2C, "SCRM", 4) != 0) return kErrorInvalidModule;

  const std::uint64_t order_count = U16(b, 0x20);
  const std::uint64_t instrument_count = U16(b, 0x22);
  const std::uint64_t pattern_count = U16(b, 0x24);
  if (size < kHeaderBytes + order_count) return kErrorEndOfFile;
  // length only serves the test for an empty list: orders 0, 1, 255, 255 give 2. The tables behind
  // the list are still found with the full order_count.
  std::uint64_t length = order_count;
  while (length > 0 && b[kHeaderBytes + length - 1] == kOrderEnd) --length;
  if (length == 0) return kErrorInvalidModule;

  const std::uint64_t instrument_pointers = kHeaderBytes + order_count;
  const std::uint64_t pattern_pointers = instrument_pointers + 2 * instrument_count;
  if (size < pattern_pointers + 2 * pattern_count) return kErrorEndOfFile;

  // The sample loop below reads these headers again without a size test, relying on this one.
  for (std::uint64_t i = 0; i < instrument_count; ++i) {
    const std::uint64_t at = U16(b, instrument_pointers + 2 * i) * 16;
    if (size < at + kInstrumentBytes) return kErrorEndOfFile;
  }
  for (std::uint64_t i = 0; i < pattern_count; ++i) {
    const std::uint64_t at = U16(b, pattern_pointers + 2 * i) * 16;
    if (at == 0) continue;
    if (size < at + 2) return kErrorEndOfFile;
    const std::uint64_t packed = U16(b, at);
    if (size < at + (packed < 2 ? 2 : packed)) return kErrorEndOfFile;
  }
  for (std::uint64_t i = 0; i < instrument_count; ++i) {
    const std::uint64_t at = U16(b, instrument_pointers + 2 * i) * 16;
    if (b[at] != 1) continue;  // only sampled instruments carry data
    // The sample's offset is a 24-bit count of 16-byte units, high byte first: 0x01, then the word
    // 0x0002, gives 0x10002 * 16 = 0x100020.
    const std::uint64_t data = ((std::uint64_t{b[at + 0x0D]} << 16) | U16(b, at + 0x0E)) * 16;
    const std::uint64_t flags = b[at + 0x1F];
    std::uint64_t bytes = U32(b, at + 0x10);
    if (flags & 2) bytes *= 2;  // stereo
    if (flags & 4) bytes *= 2;  // 16-bit
    if (bytes > 0 && size < data + bytes) return kErrorEndOfFile;
  }

  if (orders) orders->assign(b.begin() + kHeaderBytes, b.begin() + kHeaderBytes + order_count);
  return {};
}

int ResolvePosition(std::span<const std::uint8_t> orders, int n) {
  const int count = static_cast<int>(orders.size());
  int p = (n < 0 || n >= count) ? 0 : n;
  // At most one round, so a list of only 254 and 255 ends too, and an empty one is never indexed.
  // With orders 254, 3, 255 and n = 2, p goes 2, 0, 1 and 1 is returned.
  for (int step = 0; step < count; ++step) {
    if (orders[static_cast<std::size_t>(p)] < kOrderSkip) return p;
    p = p + 1 < count ? p + 1 : 0;
  }
  return 0;
}

}  // namespace intro
