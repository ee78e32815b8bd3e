// module_check.h -- what the player checks of an S3M file before the library
// sees it, so the failures read as the kit's own messages. Reads only inside
// the given bytes; offsets are computed in 64 bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace intro {

inline constexpr char kErrorNoFile[] = "File does not exist";
inline constexpr char kErrorInvalidModule[] = "Invalid module file";
inline constexpr char kErrorEndOfFile[] = "Unexpected end of file";
inline constexpr char kErrorReadFailed[] = "Invalid file handle";
inline constexpr char kErrorOpenFailed[] = "Unable to open file";
// The kit read a directory, a FIFO or a device as a file handle it could not
// use, and ran out of memory for anything larger than it could hold.
inline constexpr char kErrorNotRegularFile[] = "Invalid file handle";
inline constexpr char kErrorFileTooLarge[] = "Out of conventional memory";

// No S3M comes near this: what is longer is refused unread.
inline constexpr std::uint64_t kMaxModuleBytes = std::uint64_t{64} << 20;

inline constexpr std::uint8_t kOrderSkip = 254;  // "+++": passed over
inline constexpr std::uint8_t kOrderEnd = 255;   // "---": the song wraps to 0

// Reads the whole file. Empty string on success, else the message. Only a
// regular file of at most kMaxModuleBytes is read; the file is opened without
// waiting, so that a FIFO (or a device) is refused at once instead of
// blocking or being read without end.
std::string ReadModuleFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// Checks, in the order the kit loads them: the 0x60-byte header, the "SCRM"
// signature, the orders, the order list once trailing 255 entries are dropped
// (empty: invalid), the parapointers, the instrument headers, the packed
// patterns (their length word counts itself; parapointer 0 is an empty
// pattern) and the sample data of sampled instruments. Empty string when the
// file holds everything its header announces; orders then receives the order
// list as stored, trailing 255 entries included.
std::string CheckModule(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* orders);

// The order position a jump to n lands on: n outside the list gives 0, and
// entries 254 and 255 are passed over forward (wrapping past the end to 0).
// Entry 0 when the list holds no pattern at all.
int ResolvePosition(std::span<const std::uint8_t> orders, int n);

}  // namespace intro
