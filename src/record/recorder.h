// recorder.h -- a recording put together after every present. The show runs
// on its own clock (kRecordFps frames per virtual second); the recorder picks
// the output frames from it (output_clock.h), skips those before --from
// without encoding anything, and commits each output frame in order to the
// sinks it was given (record_sinks.h): its frame file (numbered from 1), its
// line of the timeline, its samples in the soundtrack and its frame and
// samples in the video. A frame is committed only once every earlier one is
// stored, so that whatever stops the recording leaves frames 1 to K, a
// timeline of exactly K lines and the samples of exactly those K frames. It also stops a show that cannot end (a scene waiting for an order
// position the song never reaches) unless the caller gave an end.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/audio.h"
#include "base/screen.h"
#include "base/timing.h"
#include "base/virtual_clock.h"
#include "show/present.h"
#include "record/output_clock.h"
#include "show/show_time.h"
#include "base/song.h"
#include "record/record_sinks.h"

namespace intro {

struct CaptureSettings {
  // Where the output goes, opened by the caller: --record DIR's files
  // (RecordFolder), --video FILE's writer, or the page's timeline in memory.
  RecordSinks sinks;
  FrameRate fps;               // output frames per second
  // --from, --to: the output frames whose time lies in [from, to). A scene
  // stands for the time of its first frame, its show frame / 70.
  std::optional<ShowPoint> from, to;
  // Without an end time (`to` as a time), a scene still waiting after this
  // many show frames stops the recording (30 minutes unless a test says
  // otherwise).
  std::int64_t backstop_frames = std::int64_t{30} * 60 * kRecordFps;
};

// Why a recording ended.
enum class CaptureStop {
  ShowEnded,   // the show ran to its end
  Interrupted, // a signal (or anything else outside the recorder) stopped the show
  ReachedTo,   // every frame before --to is written
  Endless,     // the song wrapped twice while a scene waited for its position
  Backstop,    // 30 minutes of show time while a scene waited
  WriteError,  // a file could not be written
};

struct CaptureResult {
  std::int64_t frames = 0;  // output frames committed: frame files 1 .. frames
  CaptureStop stop = CaptureStop::ShowEnded;
  std::string error;        // the first write error, "PATH: what: reason"
  SceneStart scene{"", -1}; // the scene that was waiting (Endless, Backstop)
  bool from_scene_came = false;  // the scene --from names began
  double show_seconds = 0;  // show time when the show stopped
  double first_time = 0, last_time = 0;  // times of output frames 1 and `frames`
  std::int64_t audio_frames = 0;  // sample frames of audio.wav / the video
  std::int64_t audio_first = 0;   // the song's sample frame they begin with
};

class Recorder {
 public:
  // progress: where the progress line goes, rewritten in place a few times a
  // second; null for none. clock is the show's clock (kRecordFps).
  Recorder(VirtualClock& clock, CaptureSettings settings, std::ostream* progress = nullptr);
  ~Recorder();

  // Starts the timeline with its header. False, with a message in error,
  // when it cannot be written.
  bool Open(std::string& error);
  // The show's clock, which the platform advances.
  VirtualClock& clock() { return clock_; }
  // Receives the soundtrack along the show's clock.
  AudioSink& audio() { return audio_; }
  // The song that the timeline asks for its order and row after every
  // present, and its wrap counter (may be null); null before it starts and
  // after it is gone.
  void set_music(Music* music, const SongWraps* wraps = nullptr) {
    music_ = music;
    wraps_ = wraps;
  }
  // The sequence's step markers.
  void SceneStarted(const SceneStart& scene);
  // After the platform's present: picks and commits output frames, updates
  // the progress line. False once the show should stop (--to reached, a
  // write error, a show that cannot end).
  bool AfterPresent(const PresentedFrame& frame);
  // After the show (the music stopped, which delivered the rest of the
  // audio). show_ended: it ran to its end, so the output gets its last frame.
  // Waits for the encoders, commits what is complete, trims every file to
  // the same K frames and closes them; the video too, ended at the same K
  // (or the others cut to the frames it could keep).
  CaptureResult Finish(bool show_ended);

  // Output frames committed so far.
  std::int64_t frames() const { return committed_; }

 private:
  // A show frame that some output frame shows.
  struct Capture {
    std::shared_ptr<FrameImage> image;
    MusicInfo info;
    FrameSource source = FrameSource::Mode;
    // Computed once, by the encoder of the first frame file that shows it
    // (or here when no encoder does, a few frames at a time: checksum_due
    // until then); read once that file is written.
    std::uint64_t checksum = 0;
    bool checksum_asked = false;
    bool checksum_due = false;
  };
  struct Pending {
    std::int64_t k = 0;     // output frame
    std::int64_t file = 0;  // its number in the recording, from 1
    std::shared_ptr<Capture> shows;
    std::int64_t audio_end = 0;  // its samples end here (song samples from 0)
  };
  // Where file `file`'s line and samples end in their files.
  struct Ends {
    std::int64_t file = 0;
    std::uint64_t timeline_bytes = 0;
    std::int64_t audio_end = 0;
  };

  class Audio final : public AudioSink {
   public:
    explicit Audio(Recorder& owner) : owner_(owner) {}
    void Write(std::span<const std::int16_t> interleaved_stereo) override;

   private:
    Recorder& owner_;
  };

  void BeginAt(std::int64_t j);  // --from's scene begins with show frame j
  void Emit(std::int64_t k, const std::shared_ptr<Capture>& shows, std::int64_t audio_end);
  void Commit();
  // The checksums due here, worked out side by side (FrameChecksums).
  void WorkOutChecksums();
  void CheckWrites();
  void Fail(const std::string& error);
  void TrimToConsistentPrefix();
  // What the sinks hold: the timeline's bytes written and stored, the song's
  // sample where the stored soundtrack ends, the frame files' stored prefix
  // (each without end when there is no such sink).
  std::uint64_t TimelineWritten() const;
  std::uint64_t TimelineStored() const;
  std::int64_t AudioStored() const;
  std::int64_t FramesStored() const;
  void ShowProgress(FrameSource source, MusicInfo info);

  VirtualClock& clock_;
  CaptureSettings settings_;
  OutputClock out_;
  std::ostream* progress_;
  Music* music_ = nullptr;
  const SongWraps* wraps_ = nullptr;
  Audio audio_{*this};
  FrameFileSink* frames_;
  TimelineSink* timeline_;
  SoundtrackSink* soundtrack_;
  VideoSink* video_;
  bool open_ = false;

  // The output frames of the recording are first_k_ .. last_k_.
  std::int64_t first_k_ = 1, last_k_ = 0;
  std::int64_t capture_from_ = 1;  // the first show frame an output frame shows
  std::int64_t next_k_ = 1;        // the next output frame to pick
  std::shared_ptr<Capture> previous_, current_;  // show frames j - 1 and j
  std::deque<Pending> pending_;
  // Show frames whose checksum is worked out here, not yet done: their
  // frames wait in pending_ until a few have come (or the recording ends).
  std::vector<std::shared_ptr<Capture>> checksums_due_;
  std::int64_t committed_ = 0;
  std::int64_t flushed_ = 0;  // committed_ when the timeline and the WAV were last flushed
  // The last one wholly on disk (and, with a video, a couple of seconds
  // before what the video surely holds), then those that may not be.
  std::deque<Ends> ends_;

  // The song's samples from audio_first_ on (interleaved), the first
  // audio_written_ - audio_first_ of them committed.
  std::int64_t audio_first_ = 0;    // the recording's first sample
  std::int64_t audio_received_ = 0; // samples the song has delivered
  std::int64_t audio_written_ = 0;
  std::int64_t buffer_start_ = 0;   // sample at buffer_[0]
  std::vector<std::int16_t> buffer_;

  bool waiting_from_ = false;     // for the scene --from names
  bool from_scene_came_ = false;
  SceneStart scene_{"", -1};
  std::int64_t scene_wraps_ = 0;  // the song's wraps when the scene began
  std::optional<CaptureStop> stop_;
  std::string error_;

  std::chrono::steady_clock::time_point last_progress_{};
  std::size_t progress_width_ = 0;
};

}  // namespace intro
