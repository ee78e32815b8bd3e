/*
 * Records a rendered song by appending to parallel vectors, then answers questions about a frame
 * from them. One mutex guards the vectors; the public methods here take it once and hand over to
 * the Locked helpers, since std::mutex can't be locked again by the thread holding it. Lookups of
 * marks and playing entries are binary searches, so callers must add both in rising frame order.
 */
#include "music/kept_song.h"

#include <algorithm>
#include <cstdlib>

namespace intro {

KeptSong& KeptSong::operator=(const KeptSong& other) {
  if (this == &other) return *this;
  // Locks both songs without deadlock even if two threads assign in opposite directions. The self
  // check must come first, as this would otherwise lock one mutex twice.
  std::scoped_lock lock(mutex_, other.mutex_);
  samples = other.samples;
  marks = other.marks;
  jumps = other.jumps;
  playing = other.playing;
  channels = other.channels;
  levels = other.levels;
  budget_frames = other.budget_frames;
  return *this;
}

KeptSong& KeptSong::operator=(KeptSong&& other) noexcept {
  if (this == &other) return *this;
  std::scoped_lock lock(mutex_, other.mutex_);
  samples = std::move(other.samples);
  marks = std::move(other.marks);
  jumps = std::move(other.jumps);
  playing = std::move(other.playing);
  channels = other.channels;
  levels = std::move(other.levels);
  budget_frames = other.budget_frames;
  return *this;
}

MusicInfo KeptSong::InfoAt(std::int64_t frame, bool after_jump) const {
  std::lock_guard lock(mutex_);
  return InfoAtLocked(frame, after_jump);
}

MusicInfo KeptSong::InfoAtLocked(std::int64_t frame, bool after_jump) const {
  auto after = std::upper_bound(marks.begin(), marks.end(), frame,
                                [](std::int64_t f, const KeptSong::Mark& m) { return f < m.frame; });
  // With marks at 0, 100 and 100 (jump), frame 100 steps back over the jump and yields the second
  // mark; with after_jump it yields the third.
  if (!after_jump)
    while (after != marks.begin() && std::prev(after)->frame == frame && std::prev(after)->jump) --after;
  if (after == marks.begin()) return {};
  return std::prev(after)->info;
}

bool KeptSong::Copy(std::int64_t from, std::span<std::int16_t> out, MusicInfo& after) const {
  std::lock_guard lock(mutex_);
  const auto count = static_cast<std::int64_t>(out.size() / 2);
  if (from < 0 || from + count > Frames()) return false;
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(2 * from), out.size(), out.begin());
  // The span ends just before frame from + count, so a jump made at that frame has not happened
  // yet: from 64 with 128 samples asks for frame 128, before its jump.
  after = InfoAtLocked(from + count, false);
  return true;
}

std::optional<std::int64_t> KeptSong::JumpNear(std::int16_t order, std::int64_t near,
                                               std::int64_t window) const {
  std::lock_guard lock(mutex_);
  std::optional<std::int64_t> best;
  for (const Jump& j : jumps) {
    if (j.order != order || std::llabs(j.frame - near) > window) continue;
    // The strict comparison keeps the earlier recorded jump on a tie: near 1000, frames 900 then
    // 1100 give 900.
    if (!best || std::llabs(j.frame - near) < std::llabs(*best - near)) best = j.frame;
  }
  return best;
}

void KeptSong::Keep(const std::int16_t* interleaved, std::size_t count) {
  std::lock_guard lock(mutex_);
  const std::int64_t room = budget_frames - Frames();
  // A budget of 100 with 90 frames kept takes 10 of 64; a negative room takes none.
  const auto take = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(count)));
  samples.insert(samples.end(), interleaved, interleaved + 2 * take);
}

void KeptSong::Note(std::int64_t frame, MusicInfo info, bool jump) {
  std::lock_guard lock(mutex_);
  NoteLocked(frame, info, jump);
}

void KeptSong::NoteLocked(std::int64_t frame, MusicInfo info, bool jump) {
  // Compares with the last mark only, so a jump to the position already reported adds to jumps but
  // not to marks.
  if (!marks.empty() && marks.back().info.position == info.position && marks.back().info.row == info.row)
    return;
  marks.push_back({frame, info, jump});
}

void KeptSong::NoteJump(std::int64_t frame, std::int16_t order, MusicInfo info) {
  std::lock_guard lock(mutex_);
  jumps.push_back({frame, order});
  NoteLocked(frame, info, true);
}

void KeptSong::NotePlaying(std::int64_t frame, int speed, int tempo, std::span<const std::uint8_t> channel_levels) {
  std::lock_guard lock(mutex_);
  // PlayingAt finds an entry's levels by this count, so it must stay the same between calls.
  channels = static_cast<int>(channel_levels.size());
  playing.push_back({frame, static_cast<std::uint16_t>(std::clamp(speed, 0, 65535)),
                     static_cast<std::uint16_t>(std::clamp(tempo, 0, 65535))});
  levels.insert(levels.end(), channel_levels.begin(), channel_levels.end());
}

bool KeptSong::PlayingAt(std::int64_t frame, int& speed, int& tempo,
                         std::vector<float>& channel_levels) const {
  std::lock_guard lock(mutex_);
  const auto after = std::upper_bound(playing.begin(), playing.end(), frame,
                                      [](std::int64_t f, const Playing& p) { return f < p.frame; });
  if (after == playing.begin()) return false;
  const auto i = static_cast<std::size_t>(after - playing.begin() - 1);
  speed = playing[i].speed;
  tempo = playing[i].tempo;
  const auto n = static_cast<std::size_t>(std::max(0, channels));
  channel_levels.resize(n);
  // With 4 channels, entry 2 starts at levels[8]; 255 becomes 1.0, and a level past the end reads
  // as 0.
  for (std::size_t c = 0; c < n; ++c)
    channel_levels[c] = i * n + c < levels.size() ? static_cast<float>(levels[i * n + c]) / 255.0f : 0.0f;
  return true;
}

}  // namespace intro
