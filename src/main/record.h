// record.h -- `intro --record DIR`: the show rendered off-line on a virtual
// clock, every presented frame written as a PNG, the soundtrack as a WAV.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace intro {

struct RecordOptions {
  std::string dir;
  double fps = 70.0;  // > 0
  std::optional<TimeOfDay> seed;
  std::string module = "brutku.s3m";
  std::string module_not_found;  // ModuleChoice::not_found, for the player's error
};

// Runs the whole show into dir and returns the exit code (2 for a dir that
// exists and is not empty, 1 for a file that cannot be written).
int RunRecording(const RecordOptions& options);

}  // namespace intro
