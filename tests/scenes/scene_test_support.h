// scene_test_support.h -- a State ready for one scene (pages allocated, tables
// built, graphics mode on, null platform) and a music whose order
// positions and rows the test chooses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "show/state.h"
#include "music/music.h"
#include "support/scripted_platform.h"
#include "base/virtual_clock.h"

namespace intro::scenetest {

// Answers query n (counted from 0) with info(n); records every jump.
class ChosenMusic final : public Music {
 public:
  explicit ChosenMusic(std::function<MusicInfo(int query)> info) : info_(std::move(info)) {}
  void SetPosition(std::int16_t n) override { jumps.push_back(n); }
  MusicInfo GetInfo() override { return info_(queries++); }
  void Stop() override {}

  int queries = 0;
  std::vector<std::int16_t> jumps;

 private:
  std::function<MusicInfo(int)> info_;
};

// The same position and row on every query.
inline std::function<MusicInfo(int)> Always(int position, int row = 0) {
  return [=](int) { return MusicInfo{static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(row)}; };
}

// Frame loops that ask twice a frame: query 2k starts frame k (from 0), query
// 2k + 1 is its end test. `start` answers the first, `end` the second.
inline std::function<MusicInfo(int)> PerFrame(std::function<MusicInfo(int frame)> start,
                                              std::function<MusicInfo(int frame)> end) {
  return [=](int q) { return q % 2 == 0 ? start(q / 2) : end(q / 2); };
}

// Frame k's end test reports `end_position` from frame `last` on, 0 before.
inline std::function<MusicInfo(int)> EndAt(int last, int end_position) {
  return [=](int frame) {
    return MusicInfo{static_cast<std::uint16_t>(frame >= last ? end_position : 0), 0};
  };
}

struct SceneRig {
  VirtualClock clock;
  ScriptedPlatform platform{clock};
  std::unique_ptr<Music> music;
  std::unique_ptr<State> state = std::make_unique<State>();

  explicit SceneRig(std::unique_ptr<Music> m = nullptr) : music(std::move(m)) {
    State& s = *state;
    s.platform = &platform;
    s.music = music.get();
    s.RandomState = {0x384E, 0x0C22};
    if (!PrepareState(s)) throw std::bad_alloc();
    s.graphics_mode = true;
  }

  State& s() { return *state; }
  ChosenMusic& chosen() { return static_cast<ChosenMusic&>(*music); }
  // ESC held from the given number of presented frames on.
  void HoldEscapeFrom(std::int64_t frames) {
    platform.set_escape([frames](std::int64_t n) { return n >= frames; });
  }
  std::size_t Frames(FrameSource source) const {
    std::size_t n = 0;
    for (FrameSource f : platform.labels()) n += f == source;
    return n;
  }
};

inline std::unique_ptr<Music> Chosen(std::function<MusicInfo(int)> info) {
  return std::make_unique<ChosenMusic>(std::move(info));
}

// The song's position as a scripted music reports it.
inline MusicInfo At(int position, int row = 0) {
  return {static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(row)};
}

}  // namespace intro::scenetest
