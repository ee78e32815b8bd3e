// stems.h -- a recorded song taken apart: each channel rendered alone by the
// same player, with the others muted, along the same run (the same renders
// and the same jumps at the same samples), so that the channels together
// make the mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/audio.h"
#include "music/kept_song.h"

namespace intro {

// What a run of the song did: the frames of each render, in order (the
// soundtrack as its sink received it), and the jumps and positions it kept
// (KeptSong's jumps and marks; its samples are not needed).
struct SongRun {
  std::vector<std::int64_t> renders;
  const KeptSong* kept = nullptr;
};

// An AudioSink that notes the frames of every write for a SongRun and hands
// them on.
class RunNotingSink final : public AudioSink {
 public:
  RunNotingSink(AudioSink& to, SongRun& run) : to_(to), run_(run) {}
  void Write(std::span<const std::int16_t> interleaved_stereo) override {
    run_.renders.push_back(static_cast<std::int64_t>(interleaved_stereo.size() / 2));
    to_.Write(interleaved_stereo);
  }

 private:
  AudioSink& to_;
  SongRun& run_;
};

struct Stem {
  int channel = 0;   // from 0
  std::string name;  // the first instrument it plays; empty if it plays none
  bool sounds = false;  // any sample not 0
};

// Plays the module again along run with every channel but `channel` muted,
// writing song frames [first, first + frames) into out. False, with error,
// when the module cannot be opened or muted.
bool RenderStem(const std::string& module, const SongRun& run, int channel, std::int64_t first,
                std::int64_t frames, AudioSink& out, Stem& stem, std::string& error);

// The module's channels; 0, with error, when it cannot be opened.
int ModuleChannels(const std::string& module, std::string& error);

// name made safe for a file name: letters, digits, '-', '_' and '.' kept,
// any other run of characters one '_', none at the ends; "channel" when
// nothing is left.
std::string SafeFileName(const std::string& name);

}  // namespace intro
