// live_music.cpp -- joins the song (music) to its audio output (platform).
#include "run/live_music.h"

#include <memory>
#include <ostream>

#include "music/live_song.h"
#include "platform/audio_output.h"

namespace intro {
namespace {

// The output is held while the viewer pauses, while the song follows a
// virtual clock, and from a held start until the song is first let go.
class LiveMusic final : public SteerableMusic {
 public:
  LiveMusic(std::unique_ptr<LiveSong> song, std::unique_ptr<AudioOutput> output, bool held)
      : song_(std::move(song)), output_(std::move(output)), start_held_(held) {
    song_->set_clock(output_.get());
  }
  ~LiveMusic() override { Stop(); }

  void SetPosition(std::int16_t n) override { song_->SetPosition(n); }
  MusicInfo GetInfo() override { return song_->GetInfo(); }
  bool Describe(MusicInfo at, int rows, SongDetails& details) override {
    return song_->Describe(at, rows, details);
  }
  // The output lets go of the song first, then the song is freed.
  void Stop() override {
    stopped_ = true;
    output_->Close();
    song_->Stop();
  }

  std::int64_t PlayedFrames() override { return song_->PlayedFrames(); }

  void Pause(bool paused) override {
    if (stopped_) return;
    paused_ = paused;
    if (!paused) start_held_ = false;
    output_->Hold(held());
  }

  void Follow(const VirtualClock* clock) override {
    if (stopped_) return;
    if (clock) {
      following_ = true;
      output_->Hold(true);  // before the song is rendered here
      song_->Follow(clock);
    } else if (following_) {
      following_ = false;
      start_held_ = false;
      // What was rendered here counts as heard; the output goes on after it.
      output_->Skip(song_->Follow(nullptr));
      output_->Hold(held());
    }
  }

  void SetVolume(int percent) override {
    if (!stopped_) output_->SetVolume(percent);
  }

  bool Audible() const override { return !stopped_ && !output_->silent(); }

  bool CanPlayKept() const override { return true; }
  void PlayKept(const KeptSong& kept, std::int64_t frame) override {
    if (stopped_ || following_) return;
    start_held_ = false;
    // What the output had queued of the song before is passed over.
    output_->Hold(true);
    output_->Skip(song_->PlayKept(kept, frame));
    output_->Hold(held());
  }

 private:
  bool held() const { return paused_ || following_ || start_held_; }

  std::unique_ptr<LiveSong> song_;
  std::unique_ptr<AudioOutput> output_;
  bool start_held_;
  bool paused_ = false;
  bool following_ = false;
  bool stopped_ = false;
};

}  // namespace

MusicStart StartLiveMusic(const std::string& path, bool sound, std::ostream& err, bool held) {
  MusicStart start;
  std::unique_ptr<LiveSong> song = OpenLiveSong(path, start.error);
  if (!song) return start;
  std::string device_error;
  std::unique_ptr<AudioOutput> output = AudioOutput::Start(*song, sound, device_error, held);
  if (sound && output->silent())
    err << "intro: no sound device (" << device_error
        << "); playing silently, the show keeps its timing\n" << std::flush;
  start.music = std::make_unique<LiveMusic>(std::move(song), std::move(output), held);
  return start;
}

}  // namespace intro
