/*
 * Copies the State's changing pages and data into snapshots and back, and looks up where a seek
 * should land. Saving compares each page by content with buffers already held, so an unchanged
 * page costs a comparison, not memory; the buffers are const, so copies can share them. Restoring
 * writes into pages that are already allocated. FrameAtSong turns a song time into a frame, Before
 * a frame into the copy to start from.
 */
#include "show/seek.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_set>

#include "base/timing.h"
#include "base/virtual_clock.h"
#include "show/state.h"

namespace intro {
namespace {

using SharedPage = std::shared_ptr<const std::vector<std::uint8_t>>;

// The size test comes first because memcmp reads page.size() bytes from both sides.
bool Same(const SharedPage& kept, std::span<const std::uint8_t> page) {
  return kept && kept->size() == page.size() && std::memcmp(kept->data(), page.data(), page.size()) == 0;
}

// The page as a shared buffer: one of the candidates when it holds the same.
SharedPage Share(std::span<const std::uint8_t> page, std::initializer_list<const SharedPage*> candidates) {
  for (const SharedPage* c : candidates)
    if (c && Same(*c, page)) return *c;
  return std::make_shared<const std::vector<std::uint8_t>>(page.begin(), page.end());
}

void Put(const SharedPage& kept, std::span<std::uint8_t> page) {
  assert(kept && kept->size() == page.size());
  std::memcpy(page.data(), kept->data(), page.size());
}

}  // namespace

Snapshot SaveSnapshot(const State& s, const Snapshot* previous) {
  Snapshot c;
  const std::span<const std::uint8_t> pages[4] = {s.Page1.span(), s.Page2.span(), s.Page5.span(),
                                                  std::span<const std::uint8_t>(s.Screen)};
  // Index order matters: pages 0 to 2 of c are offered as candidates only once an earlier pass has
  // filled them.
  for (int i = 0; i < 4; ++i) {
    const SharedPage* before = previous ? &previous->pages[static_cast<std::size_t>(i)] : nullptr;
    // Page1 is often what the Screen was just given, or cleared like Page5.
    const SharedPage* same_now_a = i >= 1 ? &c.pages[0] : nullptr;
    const SharedPage* same_now_b = i >= 2 ? &c.pages[1] : nullptr;
    const SharedPage* same_now_c = i >= 3 ? &c.pages[2] : nullptr;
    c.pages[static_cast<std::size_t>(i)] = Share(pages[i], {before, same_now_a, same_now_b, same_now_c});
  }
  // Slices: only the StateData base is taken, so the wiring and tables stay out.
  c.data = s;
  return c;
}

void RestoreSnapshot(State& s, const Snapshot& c) {
  Put(c.pages[0], s.Page1.span());
  Put(c.pages[1], s.Page2.span());
  Put(c.pages[2], s.Page5.span());
  Put(c.pages[3], std::span<std::uint8_t>(s.Screen));
  static_cast<StateData&>(s) = c.data;
}

std::int64_t SeekIndex::FrameAtSong(std::int64_t song_frame) {
  // The smallest n with SampleAt(n + 1) >= song_frame; from below, then up.
  if (song_frame <= 0) return 0;
  // Whole seconds and remainder are scaled apart to keep the products small; the 2 taken off
  // starts n low, since the loop below can only climb.
  std::int64_t n = std::max<std::int64_t>(0, song_frame / kAudioRate * kRecordFps +
                                                 song_frame % kAudioRate * kRecordFps / kAudioRate - 2);
  while (VirtualClock{kRecordFps, n + 1}.SampleAt(kAudioRate) < song_frame) ++n;
  return n;
}

const Snapshot& SeekIndex::Before(std::int64_t frame) const {
  assert(!snapshots.empty());
  // Needs snapshots sorted by frame. With copies at 0, 40 and 80, frame 40 finds 80 and steps back
  // to 40.
  const auto after = std::upper_bound(snapshots.begin(), snapshots.end(), frame,
                                      [](std::int64_t f, const Snapshot& c) { return f < c.frame; });
  return after == snapshots.begin() ? snapshots.front() : *std::prev(after);
}

std::size_t SeekIndex::SnapshotBytes() const {
  // Keyed by buffer address, so a page shared by several copies counts once.
  std::unordered_set<const void*> seen;
  std::size_t bytes = snapshots.capacity() * sizeof(Snapshot) + answers.capacity() * sizeof(SongAnswer);
  for (const Snapshot& c : snapshots)
    for (const auto& p : c.pages)
      if (p && seen.insert(p.get()).second) bytes += p->capacity();
  return bytes;
}

}  // namespace intro
