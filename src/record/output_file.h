// output_file.h -- a file written front to back through its own buffer, which
// counts the bytes that really reached the file, so that a writer hit by a
// full disk can still describe what is there (the WAV header is patched to it).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace intro {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes; errors at that point are lost: call Close

  // Creates or truncates path. False, with the reason in error(), on failure.
  bool Open(const std::string& path, std::size_t buffer_bytes = 1 << 18);
  // Appends. After the first failure every call returns false and writes nothing.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(const std::string& text);
  bool Flush();
  // Overwrites bytes already in the file at offset (the buffer is flushed first
  // when it holds them; a failed flush leaves the patch to what is on disk).
  bool Patch(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Cuts the file to its first `size` bytes, or to what is on disk when that
  // is less; bytes still buffered are written first (unless a write has
  // failed) and dropped past size. Later writes append from there.
  bool Truncate(std::uint64_t size);
  // Flushes and closes; false if any write since Open failed.
  bool Close();

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }  // "PATH: reason"
  // Bytes that the file holds from offset 0: what write() accepted.
  std::uint64_t bytes_on_disk() const { return on_disk_; }
  // Bytes handed to Write, on disk or still buffered.
  std::uint64_t bytes_written() const { return on_disk_ + buffer_.size(); }

 private:
  bool Fail(const char* what, int error_number);
  bool WriteOut(const std::uint8_t* data, std::size_t size);

  int fd_ = -1;
  std::string path_;
  std::string error_;
  std::vector<std::uint8_t> buffer_;
  std::size_t capacity_ = 0;
  std::uint64_t on_disk_ = 0;
};

// Writes the whole of bytes to path in one go. False, with "PATH: reason" in
// error, when the file cannot be created or written in full; a file written
// in part is removed.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error);

// Writes bytes to path only if nothing is there yet: the file is created
// exclusively, so nothing is ever overwritten, even by a race. Exists when
// the name is taken; Failed, with "PATH: reason" in error, when it cannot be
// created or written in full (a file written in part is removed).
enum class NewFile { Written, Exists, Failed };
NewFile WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::string& error);

}  // namespace intro
