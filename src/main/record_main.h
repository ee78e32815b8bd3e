// record_main.h -- `intro --record DIR` and `intro --video FILE`: the show rendered
// off-line on its virtual clock, the chosen output frames written as PNGs with
// a WAV and a timeline, or straight into a video, or both.
#pragma once

#include <optional>
#include <string>

#include "base/time_of_day.h"
#include "main/module_path.h"
#include "platform/crt_look.h"
#include "record/output_clock.h"
#include "record/video_writer.h"
#include "show/show_time.h"

namespace intro {

struct RecordOptions {
  // What the command line's recording options say (options.h reads them).
  std::optional<std::string> dir;    // --record DIR
  std::optional<std::string> video;  // --video FILE (.mp4 or .mkv)
  FrameRate fps;                     // --fps: output frames per second
  std::optional<ShowPoint> from, to; // --from, --to
  std::optional<VideoSize> video_size;  // --video-size, an .mp4's
  std::optional<int> crf;               // --crf, an .mp4's
  bool stems = false;                   // --stems: DIR/stems/, a WAV per channel
  std::optional<Look> look;             // --look, an .mp4's picture
  // What the live show shares, filled in by the caller.
  std::optional<TimeOfDay> seed;
  std::string module = kModuleName;
  std::string module_hint;  // ModuleChoice::error_hint; empty: ModuleHint(module)
};

// Records and returns the exit code: 0 when done; 1 for a file that cannot
// be written, a show that cannot end (without --to), an excerpt that holds no
// frame, or a module that does not play; 2 for a directory that exists and
// is not empty, a video file that exists or has another extension; 128 + the
// signal after SIGINT or SIGTERM.
int RunRecording(const RecordOptions& options);

}  // namespace intro
