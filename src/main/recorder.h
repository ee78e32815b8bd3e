// recorder.h -- a recording's files, joined together after every present: the
// frames (the recording platform's PNGs), DIR/timeline.tsv (one line a frame,
// with the song's order and row at the new time) and DIR/audio.wav (the song,
// rendered by the recorded music along the same virtual clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "main/display.h"
#include "music/music.h"
#include "platform/output_file.h"
#include "platform/record_platform.h"
#include "platform/wav_writer.h"

namespace intro {

class Recorder {
 public:
  // progress: where the progress line goes, rewritten in place a few times a
  // second; null for none.
  Recorder(VirtualClock& clock, RecordSettings settings, std::ostream* progress = nullptr);

  // Creates frames/, audio.wav and timeline.tsv and starts the encoders.
  // False, with a message in error, when a file cannot be created.
  bool Open(std::string& error);
  Platform& platform() { return platform_; }
  // Receives the soundtrack; writes audio.wav.
  AudioSink& audio() { return audio_; }
  // The song that the timeline asks for its order and row after every
  // present; null before it starts and after it is gone.
  void set_music(Music* music) { music_ = music; }
  // After the platform's present: the timeline line (asking the song renders
  // the soundtrack up to the new time) and the progress line. False once a
  // file could not be written: the show stops there.
  bool AfterPresent(const PresentedFrame& frame);
  // Waits for the encoders, patches the WAV header and closes the files. The
  // write errors, first ones first (empty when everything was written).
  std::vector<std::string> Finish();

  std::int64_t frames() const { return clock_.frames; }
  std::uint64_t audio_frames() const { return wav_.frames_written(); }

 private:
  class Audio final : public AudioSink {
   public:
    explicit Audio(Recorder& owner) : owner_(owner) {}
    void Write(std::span<const std::int16_t> interleaved_stereo) override;

   private:
    Recorder& owner_;
  };

  void ShowProgress(FrameSource source, MusicInfo info);

  VirtualClock& clock_;
  RecordSettings settings_;
  std::ostream* progress_;
  RecordPlatform platform_;
  Music* music_ = nullptr;
  Audio audio_{*this};
  WavWriter wav_;
  OutputFile timeline_;
  bool open_ = false;
  std::chrono::steady_clock::time_point last_progress_{};
  std::size_t progress_width_ = 0;
};

}  // namespace intro
