// recorded_music.cpp -- the song rendered along the virtual clock for a
// recording: no device, no thread; every query first renders the soundtrack
// up to the clock's current sample, so positions and jumps fall on the same
// samples on every run.
#include <algorithm>
#include <array>

#include "base/timing.h"
#include "music/kept_song.h"
#include "music/module_player.h"
#include "music/recorded_music.h"

namespace intro {
namespace {

constexpr std::int64_t kChunkFrames = 4800;

// Clock, sink and keep are held unowned and must outlive this object, since its destructor may
// still render through them.
class RecordedMusic final : public Music, public SongWraps {
 public:
  RecordedMusic(std::unique_ptr<ModulePlayer> player, const VirtualClock& clock, AudioSink& sink,
                KeptSong* keep)
      : player_(std::move(player)), clock_(clock), sink_(sink), keep_(keep) {}
  ~RecordedMusic() override { Stop(); }

  void SetPosition(std::int16_t n) override {
    if (!player_) return;
    // What lies before the clock's sample must still come from the old position, so it is rendered
    // before the jump.
    CatchUp();
    player_->SetPosition(n);
    if (keep_) keep_->NoteJump(rendered_, n, player_->Info());
  }

  MusicInfo GetInfo() override {
    if (!player_) return last_;
    CatchUp();
    last_ = player_->Info();
    return last_;
  }

  void Stop() override {
    if (!player_) return;
    // The player must still be there to render the tail; after the reset, GetInfo and Wraps answer
    // from these copies.
    CatchUp();
    last_ = player_->Info();
    wraps_ = player_->Wraps();
    player_.reset();
  }

  // Does not catch up: the count is as of the last query, jump or stop.
  std::int64_t Wraps() const override { return player_ ? player_->Wraps() : wraps_; }

 private:
  // Renders samples [rendered_, clock.SampleAt(kAudioRate)) into the sink.
  void CatchUp() {
    const std::int64_t target = clock_.SampleAt(kAudioRate);
    // From 0 to a target of 10000 this goes in chunks of 4800, 4800 and 400; a clock that has not
    // moved renders nothing.
    while (rendered_ < target) {
      const std::int64_t frames = std::min(kChunkFrames, target - rendered_);
      const std::span<std::int16_t> out(buffer_.data(), static_cast<std::size_t>(2 * frames));
      if (keep_) {
        // Render counts its frames from 0 on each call, so AfterPiece adds this start: 64 done in
        // the chunk from 4800 is frame 4864.
        chunk_start_ = rendered_;
        player_->Render(kAudioRate, out, &RecordedMusic::AfterPiece, this);
        keep_->Keep(out.data(), static_cast<std::size_t>(frames));
      } else {
        player_->Render(kAudioRate, out);
      }
      sink_.Write(out);
      // Counts the whole chunk even if Render fell short, as it fills the rest with silence; song
      // and clock stay level.
      rendered_ += frames;
    }
  }

  static void AfterPiece(void* context, std::size_t done, MusicInfo info) {
    auto* self = static_cast<RecordedMusic*>(context);
    KeptSong& keep = *self->keep_;
    const std::int64_t frame = self->chunk_start_ + static_cast<std::int64_t>(done);
    keep.Note(frame, info);
    // As far as the samples are kept: what a panel tells of the playing.
    if (frame > keep.budget_frames) return;
    std::array<std::uint8_t, 64> levels{};
    int speed = 0, tempo = 0;
    // The song may have more channels than the 64 levels that fit, so the count is capped before
    // it sizes the span.
    const int channels = std::min(self->player_->Playing(speed, tempo, levels), static_cast<int>(levels.size()));
    keep.NotePlaying(frame, speed, tempo,
                     std::span<const std::uint8_t>(levels.data(), static_cast<std::size_t>(std::max(0, channels))));
  }

  std::unique_ptr<ModulePlayer> player_;
  const VirtualClock& clock_;
  AudioSink& sink_;
  KeptSong* keep_;
  std::int64_t chunk_start_ = 0;
  std::int64_t rendered_ = 0;
  MusicInfo last_;
  std::int64_t wraps_ = 0;
  std::array<std::int16_t, 2 * kChunkFrames> buffer_{};
};

}  // namespace

MusicStart StartRecordedMusic(const std::string& path, const VirtualClock& clock,
                              AudioSink& sink, KeptSong* keep) {
  std::string error;
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(path, error);
  if (!player) {
    MusicStart start;
    start.error = error;
    return start;
  }
  return StartRecordedMusic(std::move(player), clock, sink, keep);
}

MusicStart StartRecordedMusic(std::unique_ptr<ModulePlayer> player, const VirtualClock& clock,
                              AudioSink& sink, KeptSong* keep) {
  MusicStart start;
  if (player) {
    auto music = std::make_unique<RecordedMusic>(std::move(player), clock, sink, keep);
    // Taken before the move empties the local pointer; valid only as long as the object
    // start.music owns.
    start.wraps = music.get();
    start.music = std::move(music);
  }
  return start;
}

}  // namespace intro
