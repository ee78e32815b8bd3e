// recorded_show.h -- the one way a show is run into a recorder: on the null
// platform and the recorder's clock, the song rendered along that clock into
// the recorder's soundtrack, every present and every step's start handed to
// the recorder, and its Finish once the show is over. The program's --record
// and --video, the page's ?record, the tests and the benchmark all record
// through it; only the recorder's sinks and the song differ.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "base/audio.h"
#include "base/time_of_day.h"
#include "base/virtual_clock.h"
#include "music/recorded_music.h"
#include "platform/null_platform.h"
#include "record/recorder.h"

namespace intro {

struct RecordedShowSetup {
  TimeOfDay seed;  // seeds NextRandom, and is the platform's time of day
  // The module file, played by StartRecordedMusic...
  std::string module;
  // ...unless this starts the song instead: at order 0 on the clock, its
  // samples into the sink (a test's scripted song).
  std::function<MusicStart(const VirtualClock& clock, AudioSink& sink)> start_music;
  // A second line after "MIDAS Error: ..." (which file, how to choose another).
  std::string music_error_hint;
  std::ostream* out = nullptr;  // the show's console lines; std::cout when null
  std::ostream* err = nullptr;  // its error lines; std::cerr when null
  // Asked at every present: true stops the show there (a signal).
  NullPlatform::QuitFn quit;
  // After the recorder has taken each present (the page lets the browser in,
  // and notes where the scenes begin).
  std::function<void(const PresentedFrame&)> after_present;
};

struct RecordedShow {
  int code = 0;                // RunShow's exit code
  bool music_started = false;  // false: the song did not play, RunShow has told why
  bool interrupted = false;    // quit stopped the show
  CaptureResult result;        // the recorder's Finish
};

// Runs the show into an opened recorder and finishes the recording; the
// show ended when it ran to its end and nothing outside stopped it.
RecordedShow RunRecordedShow(Recorder& recorder, const RecordedShowSetup& setup);

// The one line (no newline) that says a recording stopped because the show
// cannot end (result.stop Endless or Backstop), for the program and the page
// alike; where: what holds its frames.
std::string CannotEndLine(const CaptureResult& result, const std::string& where);

}  // namespace intro
