#include "run/steered_music.h"

namespace intro {

SteeredMusic::SteeredMusic(std::unique_ptr<LiveSong> song, std::unique_ptr<AudioOutputControl> output,
                           bool held)
    : song_(std::move(song)), output_(std::move(output)), start_held_(held) {
  song_->set_clock(output_.get());
}

SteeredMusic::~SteeredMusic() { Stop(); }

void SteeredMusic::Stop() {
  stopped_ = true;
  output_->Close();
  song_->Stop();
}

void SteeredMusic::Pause(bool paused) {
  if (stopped_) return;
  paused_ = paused;
  if (!paused) start_held_ = false;
  output_->Pause(paused);
  output_->Hold(held());
}

void SteeredMusic::Follow(const VirtualClock* clock) {
  if (stopped_) return;
  if (clock) {
    following_ = true;
    output_->Hold(true);  // before the song is rendered here
    song_->Follow(clock);
  } else if (following_) {
    following_ = false;
    start_held_ = false;
    // The song is rendered up to the clock first: the frame just seen
    // brought it there (its present moved the clock on after the song's
    // last query), so the output goes on from that frame's time, and the
    // song's played frames count that frame as the recording does. What was
    // rendered here counts as heard.
    song_->GetInfo();
    output_->Skip(song_->Follow(nullptr));
    output_->Hold(held());
  }
}

void SteeredMusic::SetVolume(int percent) {
  if (!stopped_) output_->SetVolume(percent);
}

void SteeredMusic::PlayKept(const KeptSong& kept, std::int64_t frame) {
  if (stopped_ || following_) return;
  start_held_ = false;
  // What the output had queued of the song before is passed over.
  output_->Hold(true);
  output_->Skip(song_->PlayKept(kept, frame));
  output_->Hold(held());
}

}  // namespace intro
