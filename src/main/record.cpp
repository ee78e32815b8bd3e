// record.cpp -- `intro --record DIR`: the show on the recording platform, the
// song rendered along its virtual clock, and the summary at the end.
#include "main/record.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "main/module_hint.h"
#include "main/recorder.h"
#include "main/show.h"
#include "music/start.h"
#include "platform/signals.h"

namespace intro {
namespace {

constexpr int kExitWriteError = 1;
constexpr int kExitRefused = 2;

std::string SeedText(TimeOfDay t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds,
                t.hundredths);
  return text;
}

// Quoted for a POSIX shell when it holds anything but plain path characters.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./+,:@") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Number(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

std::string Duration(double seconds) {
  const int minutes = static_cast<int>(seconds / 60);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%06.3f", minutes, seconds - minutes * 60.0);
  return text;
}

}  // namespace

int RunRecording(const RecordOptions& options) {
  std::string error;
  RecordDir dir;
  switch (dir.Prepare(options.dir, error)) {
    case RecordDir::Status::Ready: break;
    case RecordDir::Status::Refused:
      std::cerr << "intro: " << error << '\n';
      return kExitRefused;
    case RecordDir::Status::Failed:
      std::cerr << "intro: " << error << '\n';
      return kExitWriteError;
  }

  // Without --seed the clock seeds the stripes; the summary names the seed so
  // that the same recording can be made again.
  const TimeOfDay seed = options.seed ? *options.seed : LocalTimeOfDay();
  VirtualClock clock;
  clock.fps = options.fps;
  RecordSettings settings;
  settings.dir = dir.path();
  settings.time_of_day = seed;
  Recorder recorder(clock, settings, isatty(STDERR_FILENO) ? &std::cerr : nullptr);
  if (!recorder.Open(error)) {
    recorder.Finish();
    dir.Discard();
    std::cerr << "intro: " << error << '\n';
    return kExitWriteError;
  }

  bool music_started = false;
  ShowSetup setup;
  setup.platform = &recorder.platform();
  setup.seed = seed;
  setup.music_error_hint = options.module_hint.empty() ? ModuleHint(options.module) : options.module_hint;
  setup.start_music = [&](bool) {
    MusicStart started = StartRecordedMusic(options.module, clock, recorder.audio());
    music_started = static_cast<bool>(started.music);
    recorder.set_music(started.music.get());
    return started;
  };
  setup.after_present = [&](const PresentedFrame& frame) { return recorder.AfterPresent(frame); };
  const int code = RunShow(setup);  // stops the music, which writes the rest of the audio
  recorder.set_music(nullptr);
  const std::vector<std::string> errors = recorder.Finish();

  if (!music_started || recorder.frames() == 0) {
    // RunShow has told why: a module that does not play, or no memory for the
    // pages. A recording without a single frame is not left behind.
    dir.Discard();
    return code;
  }
  const std::string where = ShellWord(dir.path().string());
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << "intro: " << e << '\n';
    std::cerr << "intro: recording stopped after frame " << recorder.frames()
              << "; what was written so far is left in " << where << '\n';
    return kExitWriteError;
  }
  const double seconds = clock.Seconds();
  std::cerr << "intro: recorded " << recorder.frames() << " frames (" << Duration(seconds)
            << " at " << Number(options.fps) << " fps, seed " << SeedText(seed) << ") into "
            << where << (QuitSignal() ? ", cut short by a signal" : "") << "; make a video with:\n"
            << "  ffmpeg -framerate " << Number(options.fps) << " -i " << where
            << "/frames/%06d.png -i " << where
            << "/audio.wav -vf scale=1280:960:flags=neighbor -c:v libx264 -pix_fmt yuv420p"
               " -c:a aac -shortest intro.mp4\n";
  return ExitCodeAfterSignal(code);
}

}  // namespace intro
