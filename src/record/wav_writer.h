// wav_writer.h -- a RIFF/WAVE file of 16-bit PCM, written as it comes; the
// header's sizes are patched when the file is closed, and after a write error
// they describe the whole sample frames that reached the disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "record/output_file.h"

namespace intro {

constexpr std::size_t kWavHeaderBytes = 44;

class WavWriter {
 public:
  // Creates path with a header of sizes 0. False, with error(), on failure.
  bool Open(const std::string& path, int rate, int channels);
  // Interleaved samples, a whole number of frames. False after any failure, or
  // once the data would pass the 4 GiB that the 32-bit RIFF sizes can describe.
  bool Write(std::span<const std::int16_t> interleaved);
  // Writes out what is buffered; false after any failure.
  bool Flush();
  // Whole sample frames on disk (after Flush, all those handed to Write
  // unless a write failed).
  std::uint64_t frames_on_disk() const;
  // Cuts the data to its first `frames` sample frames (or fewer, when fewer
  // are on disk); Close then patches the sizes to what is left.
  bool Truncate(std::uint64_t frames);
  // Patches the sizes and closes; false if anything failed since Open.
  bool Close();

  bool failed() const { return file_.failed() || !error_.empty(); }
  std::string error() const { return error_.empty() ? file_.error() : error_; }
  // Sample frames handed to Write (on disk unless a write failed).
  std::uint64_t frames_written() const { return frames_; }

 private:
  OutputFile file_;
  std::string path_;
  std::string error_;
  int rate_ = 48000;
  int channels_ = 2;
  std::uint64_t frames_ = 0;
};

}  // namespace intro
