// mixer.h -- how the player mixes the song's samples: the length of the
// interpolation filter that reads each sample at its playing pitch (1 tap:
// the nearest stored value; 2: linear; 4: cubic; 8: a windowed sinc, the
// library's own default) and the stereo separation (0: mono, 100: the
// channels' panning as the song sets it, 200: twice as wide). The mixer
// changes the sound only: positions, rows and jumps fall on the same samples
// whatever it is.
#pragma once

#include <optional>
#include <string_view>

namespace intro {

struct Mixer {
  int taps = 8;                  // 1, 2, 4 or 8
  int stereo_separation = 100;   // 0 to 200 percent
  bool operator==(const Mixer&) const = default;
};

// "nearest" 1, "linear" 2, "cubic" 4, "sinc" 8; nullopt for anything else.
std::optional<int> MixingTaps(std::string_view name);
// The name for a tap count MixingTaps takes ("sinc" for 8), "" otherwise.
std::string_view MixingName(int taps);

// The mixer every module the program opens from now on plays with; set once
// from the command line (or the page's query) before the song starts.
const Mixer& ProgramMixer();
void SetProgramMixer(const Mixer& mixer);

}  // namespace intro
