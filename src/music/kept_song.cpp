/*
 * Keeps one rendering of a song and answers questions about it by song frame. Keep and Note append
 * as the run goes; InfoAt and PlayingAt binary-search their lists, which therefore have to stay
 * sorted by frame.
 */
#include "music/kept_song.h"

#include <algorithm>
#include <cstdlib>

namespace intro {

MusicInfo KeptSong::InfoAt(std::int64_t frame, bool after_jump) const {
  auto after = std::upper_bound(marks.begin(), marks.end(), frame,
                                [](std::int64_t f, const KeptSong::Mark& m) { return f < m.frame; });
  // Steps back over jump marks made at exactly this frame. With a rendered mark and a jump mark
  // both at 640, frame 640 gives the rendered one and frame 641 the jump's.
  if (!after_jump)
    while (after != marks.begin() && std::prev(after)->frame == frame && std::prev(after)->jump) --after;
  if (after == marks.begin()) return {};
  return std::prev(after)->info;
}

std::optional<std::int64_t> KeptSong::JumpNear(std::int16_t order, std::int64_t near,
                                               std::int64_t window) const {
  std::optional<std::int64_t> best;
  for (const Jump& j : jumps) {
    if (j.order != order || std::llabs(j.frame - near) > window) continue;
    // The strict comparison keeps the earlier entry when two jumps are equally near.
    if (!best || std::llabs(j.frame - near) < std::llabs(*best - near)) best = j.frame;
  }
  return best;
}

void KeptSong::Keep(const std::int16_t* interleaved, std::size_t count) {
  const std::int64_t room = budget_frames - frames();
  // With a budget of 100 frames and 90 kept, a piece of 64 adds 10; a full budget adds none.
  const auto take = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(count)));
  samples.insert(samples.end(), interleaved, interleaved + 2 * take);
}

void KeptSong::Note(std::int64_t frame, MusicInfo info, bool jump) {
  // A jump to the position and row already reported leaves no mark.
  if (!marks.empty() && marks.back().info.position == info.position && marks.back().info.row == info.row)
    return;
  marks.push_back({frame, info, jump});
}

bool KeptSong::PlayingAt(std::int64_t frame, int& speed, int& tempo,
                         std::vector<float>& channel_levels) const {
  const auto after = std::upper_bound(playing.begin(), playing.end(), frame,
                                      [](std::int64_t f, const Playing& p) { return f < p.frame; });
  if (after == playing.begin()) return false;
  const auto i = static_cast<std::size_t>(after - playing.begin() - 1);
  speed = playing[i].speed;
  tempo = playing[i].tempo;
  const auto n = static_cast<std::size_t>(std::max(0, channels));
  channel_levels.resize(n);
  // Levels missing from the list read as 0; 255 becomes 1.0.
  for (std::size_t c = 0; c < n; ++c)
    channel_levels[c] = i * n + c < levels.size() ? static_cast<float>(levels[i * n + c]) / 255.0f : 0.0f;
  return true;
}

}  // namespace intro
