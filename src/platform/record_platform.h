// record_platform.h -- the platform of `intro --record DIR`: no window, no
// pacing, a virtual clock that advances one frame at each present and at no
// other time. Every presented frame becomes DIR/frames/NNNNNN.png, encoded on
// worker threads while the show goes on. The soundtrack and the timeline are
// written by the recorder that drives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/virtual_clock.h"
#include "platform/platform.h"
#include "platform/png_writer.h"

namespace intro {

// The output directory of a recording. Prepare refuses a directory that exists
// and is not empty (or is not a directory) and creates a missing one, parents
// included; after Ready, Discard removes what Prepare and the recording put
// there, which leaves the file system as it was before. After Refused or
// Failed, Discard does nothing: the directory is not the recording's.
class RecordDir {
 public:
  enum class Status { Ready, Refused, Failed };
  Status Prepare(const std::filesystem::path& dir, std::string& error);
  void Discard();
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> created_;  // directories made, outermost first
};

struct RecordSettings {
  std::filesystem::path dir;  // exists and is empty (RecordDir::Prepare)
  int threads = 0;            // PNG encoders; 0: hardware threads - 1, at least 1
  PngSettings png;
  TimeOfDay time_of_day;      // what GetTimeOfDay answers
};

class RecordPlatform final : public Platform {
 public:
  RecordPlatform(VirtualClock& clock, RecordSettings settings);
  ~RecordPlatform() override;

  // Creates frames/ and starts the encoders. False, with a message in
  // error, when it cannot be created.
  bool Open(std::string& error);
  // Waits for the encoders. The write errors, first ones first (empty when
  // every frame was written).
  std::vector<std::string> Finish();
  // Stops the show at its next frame, as a write error does.
  void Fail(const std::string& error) { Note(error); }

  std::int64_t frames() const { return clock_.frames; }

  void SetVideoMode(int mode) override;
  void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) override;
  void Present(std::span<const std::uint8_t, kScreenBytes> screen, FrameSource source) override;
  void WaitRetrace() override {}  // the present that follows is the frame's one tick
  bool EscapePressed() override { return false; }
  // After a write error or a signal: the show stops at its next frame.
  bool QuitRequested() override;
  TimeOfDay GetTimeOfDay() override { return settings_.time_of_day; }

 private:
  struct FrameJob {
    std::int64_t number = 0;
    std::array<std::uint8_t, kScreenBytes> pixels;
    RgbPalette palette;
  };

  void Encode();  // one worker thread
  void Note(const std::string& error);

  VirtualClock& clock_;
  RecordSettings settings_;
  Palette palette_{};
  bool open_ = false;

  std::mutex mutex_;
  std::condition_variable job_ready_, slot_free_;
  std::deque<std::unique_ptr<FrameJob>> jobs_;  // waiting to be encoded
  std::vector<std::unique_ptr<FrameJob>> free_;  // copies to reuse
  std::size_t job_limit_ = 1;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  std::atomic<bool> failed_{false};
  std::mutex error_mutex_;
  std::vector<std::string> errors_;
  std::int64_t more_errors_ = 0;
};

}  // namespace intro
