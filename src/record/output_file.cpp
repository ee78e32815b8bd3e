/*
 * Gathers appended bytes in a memory buffer and passes them to a POSIX descriptor, counting what
 * write() accepted. Appends go through Write, Flush and WriteOut, while Patch and Truncate rework
 * bytes that have already landed. The first failure is kept as text and blocks further appends
 * until the next Open. The two free functions write a complete file in one call and remove one
 * that was cut short.
 */
#include "record/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace intro {

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Open(const std::string& path, std::size_t buffer_bytes) {
  path_ = path;
  error_.clear();
  on_disk_ = 0;
  buffer_.clear();
  capacity_ = buffer_bytes;
  buffer_.reserve(capacity_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail("cannot create", errno);
  return true;
}

// Keeps only the first reason. Because failed() tests this text, storing it is also what makes the
// failure stick.
bool OutputFile::Fail(const char* what, int error_number) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(error_number);
  return false;
}

bool OutputFile::WriteOut(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("cannot write", errno);
    // A write that accepts nothing would otherwise repeat here forever, so it counts as a full
    // disk.
    if (n == 0) return Fail("cannot write", ENOSPC);
    // Counted piece by piece: if 600 of 1000 bytes go out before an error, the count still grows
    // by 600.
    on_disk_ += static_cast<std::uint64_t>(n);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || failed()) return false;
  // An exact fit stays buffered: with a capacity of 262144 and 262000 held, 144 more bytes are
  // kept, but 145 force a flush first.
  if (buffer_.size() + bytes.size() > capacity_) {
    if (!Flush()) return false;
    if (bytes.size() >= capacity_) return WriteOut(bytes.data(), bytes.size());
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool OutputFile::Write(const std::string& text) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool OutputFile::Flush() {
  if (fd_ < 0 || failed()) return false;
  const bool ok = WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();  // what did not fit on the disk is dropped; on_disk_ says what is there
  return ok;
}

bool OutputFile::Patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // An earlier failure does not stop a patch, so a header can still be corrected after the disk
  // filled up. pwrite leaves the file position alone, so later appends continue at the end.
  if (fd_ < 0) return false;
  if (!failed() && offset + bytes.size() > on_disk_) Flush();
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot write", n < 0 ? errno : ENOSPC);
    data += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::Truncate(std::uint64_t size) {
  if (fd_ < 0) return false;
  if (!failed() && size > on_disk_) Flush();
  buffer_.clear();
  if (size > on_disk_) size = on_disk_;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail("cannot truncate", errno);
  // ftruncate does not move the file position; without this seek, the next append after a cut
  // would leave a gap of zeros.
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return Fail("cannot seek", errno);
  on_disk_ = size;
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed();
  if (!failed()) Flush();
  if (::close(fd_) != 0) Fail("cannot close", errno);
  // Reset even when close() reports an error, so that the destructor does not close the same
  // number again.
  fd_ = -1;
  return !failed();
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error) {
  OutputFile file;
  // No buffer: the bytes go to the file in one write.
  const bool ok = file.Open(path, 0) && file.Write(bytes) && file.Close();
  if (!ok) {
    error = file.error();
    if (file.is_open()) file.Close();
    ::unlink(path.c_str());  // no half-written file is left behind
  }
  return ok;
}

NewFile WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A taken name is an ordinary outcome: `error` stays untouched and only the return value
    // tells.
    if (errno == EEXIST) return NewFile::Exists;
    error = path + ": cannot create: " + std::strerror(errno);
    return NewFile::Failed;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": cannot write: " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(path.c_str());
      return NewFile::Failed;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = path + ": cannot write: " + std::strerror(errno);
    ::unlink(path.c_str());
    return NewFile::Failed;
  }
  return NewFile::Written;
}

}  // namespace intro
