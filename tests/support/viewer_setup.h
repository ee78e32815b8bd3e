// viewer_setup.h -- the set-up of a show played live with a viewer, on a
// platform of the test's own (no window, no sound device).
#pragma once

#include <iosfwd>
#include <optional>

#include "run/sequence.h"

namespace intro::test {

// The show of seed played on platform with viewer's keys and options, its
// console and error lines into out and err; the song and whatever watches the
// frames are the caller's to add.
inline ShowSetup ViewerSetup(Platform& platform, std::optional<TimeOfDay> seed, std::ostream& out,
                             std::ostream& err, const ViewerSettings& viewer) {
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = seed;
  setup.out = &out;
  setup.err = &err;
  setup.viewer = &viewer;
  return setup;
}

}  // namespace intro::test
