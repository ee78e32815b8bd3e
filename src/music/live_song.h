// live_song.h -- the song for live play. Whatever output pulls it (a sound
// device's callback, a silent clock, the browser's audio) renders it, and
// GetInfo answers with the order position and row of the frame that the
// output's clock says is heard now, so the scenes follow what the viewer hears.
//
// Threads: Pull renders under the song's lock on the output's thread;
// SetPosition and Stop take the same lock on the show's thread. GetInfo takes
// no lock: it reads the marks that Pull leaves for every 64-frame cell.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "base/audio.h"
#include "music/music.h"

namespace intro {

class ModulePlayer;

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

  // Frames rendered since the start.
  std::int64_t rendered() const { return rendered_frames_.load(std::memory_order_acquire); }

 private:
  static constexpr std::int64_t kCellFrames = 64;
  static constexpr std::size_t kMarkSlots = 256;  // 16384 frames, far more than is queued

  void RenderPiece(std::span<std::int16_t> out);  // caller holds mutex_

  std::mutex mutex_;  // player_ and rendered_
  std::unique_ptr<ModulePlayer> player_;
  std::int64_t rendered_ = 0;
  std::atomic<std::int64_t> rendered_frames_{0};
  AudioClock* clock_ = nullptr;

  std::array<std::atomic<std::uint64_t>, kMarkSlots> marks_;  // (cell << 32) | info
  std::atomic<std::uint32_t> latest_{0};  // info after the last rendered cell
  std::atomic<std::uint32_t> floor_{0};   // info before the first mark: start or jump
  std::atomic<bool> stopped_{false};
};

// Loads the module for live play at order 0. Null, with the player's message
// (what follows "MIDAS Error: ") in error, when it cannot be played.
std::unique_ptr<LiveSong> OpenLiveSong(const std::string& path, std::string& error);

}  // namespace intro
