// module_player.h -- one loaded module on libopenmpt, rendered on demand.
// Not thread-safe: the live music calls it only under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "music/mixer.h"
#include "music/music.h"

namespace intro {

class ModulePlayer {
 public:
  ~ModulePlayer();
  // Checks the bytes first (see module_check.h), then loads. Null, with the
  // message in error, on failure. The song repeats for ever from order 0,
  // mixed as `mixer` says (by default the program's mixer as it is now).
  static std::unique_ptr<ModulePlayer> Open(std::span<const std::uint8_t> bytes,
                                            std::string& error,
                                            const Mixer& mixer = ProgramMixer());
  static std::unique_ptr<ModulePlayer> OpenFile(const std::string& path, std::string& error,
                                                const Mixer& mixer = ProgramMixer());

  // From the next rendered sample on, mixed as `mixer` says.
  void SetMixer(const Mixer& mixer);

  // Renders up to interleaved.size()/2 stereo frames at the rate; returns the
  // number of frames rendered. after_piece, when set, is told the frames
  // rendered so far in this call and Info() after every piece of at most 64
  // frames, the last one included.
  using PieceFn = void (*)(void* context, std::size_t frames_done, MusicInfo info);
  std::size_t Render(int rate, std::span<std::int16_t> interleaved, PieceFn after_piece = nullptr,
                     void* context = nullptr);
  MusicInfo Info() const;
  // Speed, tempo and levels as the player stands; the pattern at order
  // position at.position and `rows` of its rows centred on at.row, in the
  // library's own cell notation (SongDetails).
  void Describe(MusicInfo at, int rows, SongDetails& details) const;
  // The part of Describe that changes as the song plays, without
  // allocating: speed, tempo and each channel's level (0 to 255) into
  // levels, as many as fit; returns the song's channel count.
  int Playing(int& speed, int& tempo, std::span<std::uint8_t> levels) const;
  void SetPosition(std::int16_t n);
  // Straight to this order entry and row, as the library seeks.
  void SetOrderRow(MusicInfo info);
  // From the next rendered sample on, the song's ticks last 1/factor as
  // long (factor from 1/8 to 4: the library's tempo factor); the notes keep
  // their pitch, sample for sample. False for a factor out of range or a
  // library without the interface.
  bool SetTempoFactor(double factor);
  // The module's channels.
  int Channels() const;
  // From the next rendered sample on, every channel but `channel` is silent
  // (at channel volume 0, through the library's interactive interface); the
  // song plays on as ever, every command of every channel obeyed. False
  // when the library offers no such interface.
  bool Solo(int channel);
  // The name of the instrument (or, in a module without instruments, the
  // sample) that a note in the cell at order position at.position, row
  // at.row, channel `channel` plays; empty for a cell without a note and an
  // instrument. A nameless one is "instrument N".
  std::string NoteInstrument(MusicInfo at, int channel) const;
  // Times playback has wrapped round to order position 0 (at an entry 255 or
  // the end of the order list) since the module was opened; jumps made by
  // SetPosition are not wraps.
  std::int64_t Wraps() const;
  int OrderCount() const;
  double DurationSeconds() const;
  // What the library logged while loading.
  const std::vector<std::string>& Warnings() const;

 private:
  ModulePlayer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace intro
