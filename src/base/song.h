// song.h -- what the layers above the module player see of a song: the
// order position and row now audible, a jump to an order position, the stop,
// what a viewer's panel is told of it, its wraps, and a song as it is
// started. The player behind it is src/music's (live: live_song.h joined to
// an audio output; recorded: recorded_music.h); the recorder reads it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace intro {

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
