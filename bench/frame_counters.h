// frame_counters.h -- the figures of a benchmark whose every iteration is one
// frame of the show.
#pragma once

#include <benchmark/benchmark.h>

namespace intro {

// ms_per_frame: milliseconds per iteration; core_at_70hz: the share of one
// core that 70.086 such frames a second take.
inline void SetFrameCounters(benchmark::State& state) {
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_at_70hz"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 70.086,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace intro
