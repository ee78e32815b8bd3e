// music.h -- the song as a live viewer steers it. What every layer sees of a
// song (its position, jumps, stop, wraps, start) is base/song.h.
#pragma once

#include <cstdint>

#include "base/song.h"
#include "base/virtual_clock.h"

namespace intro {

struct KeptSong;

// Live play's song as a viewer steers it: paused, moved on silently along a
// virtual clock (an unseen run of the show, a single step), turned down.
// Song frames are counted at kAudioRate from the start of the song; a jump
// does not reset them, a pause does not add to them. After Stop, none of
// these does anything.
class SteerableMusic : public Music {
 public:
  // Frames of the song played by now: heard, or, while following a clock,
  // as far as that clock has got.
  virtual std::int64_t PlayedFrames() = 0;
  // Paused: the song holds where it is heard; resumed, it goes on from
  // there, nothing skipped or replayed.
  virtual void Pause(bool paused) = 0;
  // Non-null: from now the song follows clock, silently, from where it got
  // to: it is that far on plus how far clock.SampleAt(kAudioRate) has moved
  // on since (a clock need not start at 0), and answers as a
  // recording's song does at that point. Null: heard again from where it
  // got to (silent still while paused). A song started held (see the
  // program's music start) waits for the first Follow(nullptr) or resume.
  virtual void Follow(const VirtualClock* clock) = 0;
  // 0 to 100, 100 as loud as the song is; 0 is silence.
  virtual void SetVolume(int percent) = 0;
  // Whether the song goes to a sound device now (false on a silent clock:
  // no sound asked for, none opened, or the device lost).
  virtual bool Audible() const { return false; }
  // From the next PlayKept on, the song is heard at `factor` times its tempo,
  // its pitch kept (1/8 to 4): the kept copy is at the song's own tempo, so
  // at another factor the player goes on from the kept position. False
  // where the song cannot change its tempo.
  virtual bool SetTempo(double factor) { return factor == 1; }
  // Whether PlayKept can be used: a song that cannot be heard from a kept
  // copy cannot be sought in (the viewer falls back to runs of the show).
  virtual bool CanPlayKept() const { return false; }
  // From now the song is heard from kept (music/kept_song.h), from its frame
  // `frame` on, and answers its positions; a pause, a hold or a clock it
  // follows stays as it was (a song started held is let go). kept outlives
  // the song or the next call.
  virtual void PlayKept(const KeptSong& kept, std::int64_t frame) {
    (void)kept;
    (void)frame;
  }
};

}  // namespace intro
