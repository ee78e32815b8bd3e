// live_song.h -- the song for live play. Whatever output pulls it (a sound
// device's callback, a silent clock, the browser's audio) renders it, and
// GetInfo answers with the order position and row of the frame that the
// output's clock says is heard now, so the scenes follow what the viewer hears.
//
// For a run of the show unseen (a viewer's skip), the song can follow a
// virtual clock instead: it is then rendered silently on the show's thread,
// up to the clock, before every query and jump, as a recording renders it.
//
// Threads: Pull renders under the song's lock on the output's thread;
// SetPosition and Stop take the same lock on the show's thread. GetInfo takes
// no lock: it reads the marks that Pull leaves for every 64-frame cell (while
// following a clock it renders, under the lock, on the show's thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "base/audio.h"
#include "base/virtual_clock.h"
#include "music/music.h"

namespace intro {

class ModulePlayer;
struct KeptSong;

class LiveSong final : public Music, public AudioSource {
 public:
  explicit LiveSong(std::unique_ptr<ModulePlayer> player);
  ~LiveSong() override;

  // The clock of the output that pulls the song; set before it first pulls.
  void set_clock(AudioClock* clock) { clock_ = clock; }

  void Pull(std::span<std::int16_t> interleaved_stereo) override;
  void SetPosition(std::int16_t n) override;
  MusicInfo GetInfo() override;
  // Frees the module; later pulls give silence and GetInfo holds its answer.
  void Stop() override;
  // Under the lock: the player as it was last rendered (a little ahead of
  // what is heard, by what the output has queued), the pattern at `at`.
  bool Describe(MusicInfo at, int rows, SongDetails& details) override;

  // From what is rendered next, the song's ticks last 1/factor as long,
  // its pitch kept (ModulePlayer::SetTempoFactor; 1/8 to 4). False, with
  // nothing changed, for a factor out of range or a stopped song.
  bool SetTempoFactor(double factor);
  // The tempo factor of every PlayKept from now (SteerableMusic::SetTempo):
  // at a factor other than 1, the player takes over at once from the kept
  // position, rendering at that factor. False for a factor out of range.
  bool SetTempo(double factor);

  // Frames rendered since the start.
  std::int64_t rendered() const { return rendered_frames_.load(std::memory_order_acquire); }

  // Non-null: from now the song follows clock. It is at frame r +
  // clock->SampleAt(kAudioRate) - s, where r is what had been rendered when
  // it began to follow and s the clock's SampleAt then (0 for a clock that
  // starts from 0); GetInfo and SetPosition first render silently up to
  // there and then answer as the player stands. Whatever pulls the song must
  // not pull meanwhile (its output is held). Null: back to the output's
  // clock. Returns the frames rendered silently since it began to follow
  // (0 for a null that ends nothing).
  std::int64_t Follow(const VirtualClock* clock);
  // Frames of the song played by now: while following, up to the clock;
  // else the frames the output has brought to the speaker.
  std::int64_t PlayedFrames();

  // From now the song is kept's, from its frame `from` on: what is rendered
  // is copied from the kept samples and answers with the kept positions; the
  // show's jumps go to the same jump of the kept song (the closest one to
  // that order within 2 s of the frame heard). Past the kept samples, or at
  // a jump the kept song did not make, the module player goes on from the
  // kept position. kept must outlive the song or the next PlayKept. Whatever
  // pulls the song must not pull meanwhile (its output is held); the frame
  // before `from` is rendered here, silently, and returned as 1 frame for
  // the output to count as heard: the song has then played `from` frames.
  std::int64_t PlayKept(const KeptSong& kept, std::int64_t from);
 private:
  static constexpr std::int64_t kCellFrames = 64;
  static constexpr std::size_t kMarkSlots = 256;  // 16384 frames, far more than is queued

  void RenderPiece(std::span<std::int16_t> out);  // caller holds mutex_
  void Render(std::span<std::int16_t> out);       // in pieces of cells; caller holds mutex_
  void CatchUp();  // while following: renders silently up to the clock

  std::mutex mutex_;  // player_ and rendered_
  std::unique_ptr<ModulePlayer> player_;
  std::int64_t rendered_ = 0;
  std::atomic<std::int64_t> rendered_frames_{0};
  AudioClock* clock_ = nullptr;
  // Following (show's thread only).
  const VirtualClock* follow_ = nullptr;
  std::int64_t follow_base_ = 0;
  std::int64_t follow_silent_ = 0;
  std::array<std::int16_t, 2 * 1024> discard_{};
  // Kept play: song frame = rendered frame + shift_. kept_ is null once the
  // player has taken over (the shift stays: the song's frames run on).
  const KeptSong* kept_ = nullptr;
  std::int64_t shift_ = 0;
  double tempo_ = 1;  // PlayKept's tempo factor

  std::array<std::atomic<std::uint64_t>, kMarkSlots> marks_;  // (cell << 32) | info
  std::atomic<std::uint32_t> latest_{0};  // info after the last rendered cell
  std::atomic<std::uint32_t> floor_{0};   // info before the first mark: start or jump
  std::atomic<bool> stopped_{false};
};

// Loads the module for live play at order 0. Null, with the player's message
// (what follows "MIDAS Error: ") in error, when it cannot be played.
std::unique_ptr<LiveSong> OpenLiveSong(const std::string& path, std::string& error);

}  // namespace intro
