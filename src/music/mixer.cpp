/*
 * Keeps one mixer for the whole program, 8 taps at separation 100 until it is replaced, and turns
 * filter names into tap counts and back through a single table, so both directions agree.
 */
#include "music/mixer.h"

#include <array>
#include <utility>

namespace intro {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 4> kMixings = {{
    {"nearest", 1}, {"linear", 2}, {"cubic", 4}, {"sinc", 8}}};

Mixer& TheMixer() {
  static Mixer mixer;
  return mixer;
}

}  // namespace

std::optional<int> MixingTaps(std::string_view name) {
  for (const auto& [n, taps] : kMixings)
    if (n == name) return taps;
  return std::nullopt;
}

std::string_view MixingName(int taps) {
  for (const auto& [n, t] : kMixings)
    if (t == taps) return n;
  return {};
}

const Mixer& ProgramMixer() { return TheMixer(); }
void SetProgramMixer(const Mixer& mixer) { TheMixer() = mixer; }

}  // namespace intro
