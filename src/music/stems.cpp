#include "music/stems.h"

#include <algorithm>
#include <array>

#include "base/timing.h"
#include "music/module_player.h"

namespace intro {

bool RenderStem(const std::string& module, const SongRun& run, int channel, std::int64_t first,
                std::int64_t frames, AudioSink& out, Stem& stem, std::string& error) {
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(module, error);
  if (!player) return false;
  if (!player->Solo(channel)) {
    error = "the module player cannot mute channels";
    return false;
  }
  stem = Stem{channel, {}, false};
  const KeptSong* kept = run.kept;
  std::size_t jump = 0, mark = 0;
  std::int64_t at = 0;  // song frames rendered
  const std::int64_t end = first + frames;
  std::vector<std::int16_t> buffer;
  for (const std::int64_t n : run.renders) {
    if (at >= end) break;
    // The jumps the show made where this render began (after the one before).
    while (kept && jump < kept->jumps.size() && kept->jumps[jump].frame <= at)
      player->SetPosition(kept->jumps[jump++].order);
    buffer.resize(static_cast<std::size_t>(2 * n));
    player->Render(kAudioRate, buffer);
    // The rows played by the end of it: the first note on the channel names it.
    if (kept && stem.name.empty()) {
      for (; mark < kept->marks.size() && kept->marks[mark].frame <= at + n; ++mark)
        if (stem.name.empty()) stem.name = player->NoteInstrument(kept->marks[mark].info, channel);
    }
    const std::int64_t from = std::clamp<std::int64_t>(first - at, 0, n);
    const std::int64_t to = std::clamp<std::int64_t>(end - at, 0, n);
    if (to > from) {
      const std::span<const std::int16_t> part(buffer.data() + 2 * from, static_cast<std::size_t>(2 * (to - from)));
      stem.sounds = stem.sounds || std::any_of(part.begin(), part.end(), [](std::int16_t v) { return v != 0; });
      out.Write(part);
    }
    at += n;
  }
  // A recording whose song stopped before the soundtrack's end: silence.
  if (const std::int64_t gap = end - std::max(at, first); gap > 0)
    out.Write(std::vector<std::int16_t>(static_cast<std::size_t>(2 * gap), 0));
  return true;
}

int ModuleChannels(const std::string& module, std::string& error) {
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(module, error);
  return player ? player->Channels() : 0;
}

std::string SafeFileName(const std::string& name) {
  std::string safe;
  bool gap = false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) {
      gap = true;
      continue;
    }
    if (gap && !safe.empty()) safe += '_';
    gap = false;
    safe += c;
  }
  // No name of dots alone ("." and ".." are not files), none hidden.
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  return safe.empty() ? std::string("channel") : safe;
}

}  // namespace intro
