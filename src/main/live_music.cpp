// live_music.cpp -- joins the song (music) to its audio output (platform).
#include "main/live_music.h"

#include <memory>
#include <ostream>

#include "music/live_song.h"
#include "platform/audio_output.h"

namespace intro {
namespace {

// Owns the song and its output, which depend on each other: the output is started on the song, and
// the song reads its clock from the output.
class LiveMusic final : public Music {
 public:
  LiveMusic(std::unique_ptr<LiveSong> song, std::unique_ptr<AudioOutput> output)
      : song_(std::move(song)), output_(std::move(output)) {
    // Uses the member because the parameter has already been moved from and is null here.
    song_->set_clock(output_.get());
  }
  // Also runs after an explicit Stop(), so both calls in there must tolerate repetition.
  ~LiveMusic() override { Stop(); }

  void SetPosition(std::int16_t n) override { song_->SetPosition(n); }
  MusicInfo GetInfo() override { return song_->GetInfo(); }
  // The output lets go of the song first, then the song is freed.
  void Stop() override {
    output_->Close();
    song_->Stop();
  }

 private:
  std::unique_ptr<LiveSong> song_;
  // Declared after song_ and therefore destroyed before it.
  std::unique_ptr<AudioOutput> output_;
};

}  // namespace

MusicStart StartLiveMusic(const std::string& path, bool sound, std::ostream& err) {
  MusicStart start;
  std::unique_ptr<LiveSong> song = OpenLiveSong(path, start.error);
  if (!song) return start;
  std::string device_error;
  // Borrows the song by reference; moving the unique_ptr below leaves the object at the same
  // address.
  std::unique_ptr<AudioOutput> output = AudioOutput::Start(*song, sound, device_error);
  // Silence that was asked for gives no warning.
  if (sound && output->silent())
    err << "intro: no sound device (" << device_error
        << "); playing silently, the show keeps its timing\n" << std::flush;
  start.music = std::make_unique<LiveMusic>(std::move(song), std::move(output));
  return start;
}

}  // namespace intro
