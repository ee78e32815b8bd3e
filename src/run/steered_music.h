// steered_music.h -- the live song joined to the output it is heard through
// (the desktop's sound device or silent clock, the page's Web Audio), and
// steered by the viewer: the output is held while the song follows a
// virtual clock (a run of the show unseen), while paused and from a held
// start until the song is first let go.
#pragma once

#include <memory>

#include "base/audio.h"
#include "music/live_song.h"
#include "music/music.h"

namespace intro {

class SteeredMusic final : public SteerableMusic {
 public:
  // The output pulls the song already, or starts held (held: the song is
  // not played until the viewer lets it).
  SteeredMusic(std::unique_ptr<LiveSong> song, std::unique_ptr<AudioOutputControl> output, bool held);
  ~SteeredMusic() override;

  void SetPosition(std::int16_t n) override { song_->SetPosition(n); }
  MusicInfo GetInfo() override { return song_->GetInfo(); }
  bool Describe(MusicInfo at, int rows, SongDetails& details) override {
    return song_->Describe(at, rows, details);
  }
  // The output lets go of the song first, then the song is freed.
  void Stop() override;
  std::int64_t PlayedFrames() override { return song_->PlayedFrames(); }
  void Pause(bool paused) override;
  void Follow(const VirtualClock* clock) override;
  void SetVolume(int percent) override;
  bool Audible() const override { return !stopped_ && output_->Audible(); }
  bool CanPlayKept() const override { return true; }
  bool SetTempo(double factor) override { return song_->SetTempo(factor); }
  void PlayKept(const KeptSong& kept, std::int64_t frame) override;

 private:
  bool held() const { return paused_ || following_ || start_held_; }

  std::unique_ptr<LiveSong> song_;
  std::unique_ptr<AudioOutputControl> output_;  // freed before the song
  bool start_held_;
  bool paused_ = false;
  bool following_ = false;
  bool stopped_ = false;
};

}  // namespace intro
