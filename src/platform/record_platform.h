// record_platform.h -- the platform of `intro --record DIR`: no window, no
// pacing, a virtual clock that advances one frame at each present and at no
// other time. Every presented frame becomes DIR/frames/NNNNNN.png (encoded on
// worker threads while the show goes on) and a line of DIR/timeline.tsv; the
// recorded music writes the soundtrack into DIR/audio.wav through audio().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "gfx/page.h"
#include "music/music.h"
#include "music/start.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/virtual_clock.h"
#include "platform/wav_writer.h"

namespace intro {

constexpr int kRecordAudioRate = 48000;

// The palette in 8-bit components (ExpandDacComponent).
PngPalette ExpandDacPalette(const Palette& palette);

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
  // Where the progress line goes, rewritten in place a few times a second;
  // null: no progress line.
  std::ostream* progress = nullptr;
};

class RecordPlatform final : public Platform {
 public:
  RecordPlatform(VirtualClock& clock, RecordSettings settings);
  ~RecordPlatform() override;

  // Creates frames/, audio.wav and timeline.tsv and starts the encoders.
  // False, with a message in error, when a file cannot be created.
  bool Open(std::string& error);
  // The song that the timeline asks for its order and row after every present;
  // null before it starts and after it is gone.
  void set_music(Music* music) { music_ = music; }
  // Receives the soundtrack; writes audio.wav.
  AudioSink& audio() { return audio_; }
  // Waits for the encoders, patches the WAV header and closes the files. The
  // write errors, first ones first (empty when everything was written).
  std::vector<std::string> Finish();

  std::int64_t frames() const { return clock_.frames; }
  std::uint64_t audio_frames() const { return wav_.frames_written(); }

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
    PngPalette palette;
  };

  class Audio final : public AudioSink {
   public:
    explicit Audio(RecordPlatform& owner) : owner_(owner) {}
    void Write(std::span<const std::int16_t> interleaved_stereo) override;

   private:
    RecordPlatform& owner_;
  };

  void Encode();  // one worker thread
  void Note(const std::string& error);
  void ShowProgress(FrameSource source, MusicInfo info);

  VirtualClock& clock_;
  RecordSettings settings_;
  Music* music_ = nullptr;
  Palette palette_{};
  Audio audio_{*this};
  WavWriter wav_;
  OutputFile timeline_;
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

  std::chrono::steady_clock::time_point last_progress_{};
  std::size_t progress_width_ = 0;
};

}  // namespace intro
