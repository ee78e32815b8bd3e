// kept_song.h -- a song as one run rendered it, kept so that live play can
// go on from any point of it: the samples from song frame 0, the order
// position and row the player reported as it went, and the jumps the show
// made. The song renders the same samples and positions on every run of the
// show for a module, so after a seek the music plays from what was kept and
// answers its position from the kept rows; the module player is needed only
// past the end of what was kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "music/music.h"

namespace intro {

struct KeptSong {
  KeptSong() = default;
  // A copy or a move is of the fields; each song has a lock of its own.
  KeptSong(const KeptSong& other) { *this = other; }
  KeptSong(KeptSong&& other) noexcept { *this = std::move(other); }
  KeptSong& operator=(const KeptSong& other);
  KeptSong& operator=(KeptSong&& other) noexcept;

  // Interleaved stereo at kAudioRate, from song frame 0.
  std::vector<std::int16_t> samples;
  // (frame, info): from song frame `frame` on, the player reports `info`,
  // up to the next entry. Sorted by frame; an entry a jump made follows the
  // one the rendering left at the same frame.
  struct Mark {
    std::int64_t frame;
    MusicInfo info;
    bool jump = false;  // made by a jump at that frame
  };
  std::vector<Mark> marks;
  // The show's jumps (SetPosition n) at the song frame they were made.
  struct Jump {
    std::int64_t frame;
    std::int16_t order;
  };
  std::vector<Jump> jumps;
  // What the player told of its playing as it went, for a viewer's panel:
  // after every piece of at most 64 frames, the song frame it ended at, the
  // speed and tempo, and `channels` levels (0 to 255) from levels[i *
  // channels] on. Kept as far as the samples are.
  struct Playing {
    std::int64_t frame;
    std::uint16_t speed, tempo;
  };
  std::vector<Playing> playing;
  int channels = 0;
  std::vector<std::uint8_t> levels;
  // The latest entry at or before `frame`; false before the first.
  bool PlayingAt(std::int64_t frame, int& speed, int& tempo, std::vector<float>& channel_levels) const;

  // Song frames kept; samples beyond the budget are not kept (the marks and
  // jumps are, as far as the run went).
  std::int64_t budget_frames = 0;

  std::int64_t frames() const {
    std::lock_guard lock(mutex_);
    return Frames();
  }
  // Copies the kept frames [from, from + out.size() / 2) into out and tells
  // what the player reported once it had rendered them; false, with nothing
  // copied, when they are not all kept (yet).
  bool Copy(std::int64_t from, std::span<std::int16_t> out, MusicInfo& after) const;
  // What the player reported once it had rendered `frame` frames (the last
  // mark at or before it): before a jump made right there, or, with
  // after_jump, after it. Order 0, row 0 before the first mark.
  MusicInfo InfoAt(std::int64_t frame, bool after_jump = false) const;
  // The frame of the jump to `order` closest to `near` (within `window`
  // frames), where the kept song goes on after that jump.
  std::optional<std::int64_t> JumpNear(std::int16_t order, std::int64_t near,
                                       std::int64_t window) const;
  // Memory the kept song fills (reserved samples not yet written excluded).
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return samples.size() * sizeof(std::int16_t) + marks.capacity() * sizeof(Mark) +
           jumps.capacity() * sizeof(Jump) + playing.capacity() * sizeof(Playing) + levels.capacity();
  }
  // Appends rendered samples while within the budget.
  void Keep(const std::int16_t* interleaved, std::size_t frames);
  // Notes what the player reports after `frame` frames (after a jump made
  // there, for jump); nothing when that is what it already reported.
  void Note(std::int64_t frame, MusicInfo info, bool jump = false);
  // Notes a jump of the show (SetPosition order) at `frame`, and what the
  // player reports after it.
  void NoteJump(std::int64_t frame, std::int16_t order, MusicInfo info);
  // Notes the playing after a piece that ended at `frame`: speed, tempo and
  // the channels' levels.
  void NotePlaying(std::int64_t frame, int speed, int tempo, std::span<const std::uint8_t> channel_levels);

 private:
  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
  MusicInfo InfoAtLocked(std::int64_t frame, bool after_jump) const;
  void NoteLocked(std::int64_t frame, MusicInfo info, bool jump);

  mutable std::mutex mutex_;
};

}  // namespace intro
