// record.h -- `intro --record DIR`: the show rendered off-line on a virtual
// clock, every presented frame written as a PNG, the soundtrack as a WAV.
#pragma once

#include <optional>
#include <string>

#include "base/time_of_day.h"
#include "base/timing.h"

namespace intro {

struct RecordOptions {
  std::string dir;
  double fps = kRecordFps;  // > 0
  std::optional<TimeOfDay> seed;
  std::string module = "brutku.s3m";
  std::string module_hint;  // ModuleChoice::error_hint; empty: ModuleHint(module)
};

// Runs the whole show into dir and returns the exit code (2 for a dir that
// exists and is not empty, 1 for a file that cannot be written).
int RunRecording(const RecordOptions& options);

}  // namespace intro
