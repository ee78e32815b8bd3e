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
#include <optional>
#include <vector>

#include "music/music.h"

namespace intro {

struct KeptSong {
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

  std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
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
    return samples.size() * sizeof(std::int16_t) + marks.capacity() * sizeof(Mark) +
           jumps.capacity() * sizeof(Jump) + playing.capacity() * sizeof(Playing) + levels.capacity();
  }
  // Appends rendered samples while within the budget.
  void Keep(const std::int16_t* interleaved, std::size_t frames);
  // Notes what the player reports after `frame` frames (after a jump made
  // there, for jump); nothing when that is what it already reported.
  void Note(std::int64_t frame, MusicInfo info, bool jump = false);
};

}  // namespace intro
