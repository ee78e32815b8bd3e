// music.h -- what the show sees of the module player: the order position and
// row now audible, a jump to an order position, and the stop; and a song as
// it is started (live: live_song.h joined to an audio output; recorded:
// recorded_music.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/virtual_clock.h"

namespace intro {

struct KeptSong;

struct MusicInfo {
  std::uint16_t position = 0;  // index into the song's order list, from 0
  std::uint16_t row = 0;       // 0 to 63
};

// What a module player tells of the song beyond its position, for a
// viewer's panel: allocates, so only asked for while a panel shows it.
struct SongDetails {
  int speed = 0;     // ticks per row; 0: not known
  int tempo = 0;     // beats per minute as the player counts them; 0: not known
  int pattern = -1;  // the pattern at the order position asked about; -1: none
  int channels = 0;
  // Rows [first_row, first_row + rows) of that pattern, each one cell per
  // channel as the player formats it for display ("C-5 01v3C S88"); a row
  // outside the pattern is empty.
  int first_row = 0;
  std::vector<std::vector<std::string>> cells;
  std::vector<float> levels;  // per channel, 0 to 1: what it plays now
};

class Music {
 public:
  virtual ~Music() = default;
  // Jumps to order entry n (254/255 entries passed over forward, n at or past
  // the end gives 0); GetInfo reports the new position at once, row 0.
  virtual void SetPosition(std::int16_t n) = 0;
  // Order position and row taken at one moment. Allocates nothing.
  virtual MusicInfo GetInfo() = 0;
  // Stops the song, frees the module, closes the output. Idempotent.
  virtual void Stop() = 0;
  // The details at order position `at.position`, with `rows` rows of its
  // pattern centred on `at.row` (0: no cells). False, leaving details as
  // they are, when the player tells none (a scripted song, a stopped one).
  virtual bool Describe(MusicInfo at, int rows, SongDetails& details) {
    (void)at;
    (void)rows;
    (void)details;
    return false;
  }
};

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

// How many times a song has wrapped round to order position 0 (at an entry
// 255 or the end of its order list) since it started; a recording watches it
// to tell a scene that waits for a position the song never reaches.
class SongWraps {
 public:
  virtual ~SongWraps() = default;
  virtual std::int64_t Wraps() const = 0;
};

// music is null exactly when error holds the player's message (the text that
// follows "MIDAS Error: "). wraps, when not null, counts music's wraps and
// lives as long as music.
struct MusicStart {
  std::unique_ptr<Music> music;
  std::string error;
  const SongWraps* wraps = nullptr;
};

}  // namespace intro
