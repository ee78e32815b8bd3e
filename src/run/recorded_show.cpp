/*
 * Wires a show to a recorder: fills a ShowSetup with hooks that feed the recorder, lets RunShow
 * play it through, then closes the recording with Finish. Platform and song both follow the
 * recorder's own clock, so picture and sound advance together. CannotEndLine words the outcome of
 * a show that could not end.
 */
#include "run/recorded_show.h"

#include <sstream>

#include "run/sequence.h"
#include "show/show_time.h"

namespace intro {

RecordedShow RunRecordedShow(Recorder& recorder, const RecordedShowSetup& setup) {
  RecordedShow run;
  VirtualClock& clock = recorder.clock();
  NullPlatform platform(clock, setup.seed, setup.quit);
  ShowSetup show;
  show.platform = &platform;
  show.seed = setup.seed;
  show.music_error_hint = setup.music_error_hint;
  show.out = setup.out;
  show.err = setup.err;
  show.start_music = [&](bool) {
    MusicStart started = setup.start_music ? setup.start_music(clock, recorder.audio())
                                           : StartRecordedMusic(setup.module, clock, recorder.audio());
    run.music_started = static_cast<bool>(started.music);
    recorder.set_music(started.music.get(), started.wraps);
    return started;
  };
  show.scene_started = [&](const SceneStart& scene) { recorder.SceneStarted(scene); };
  show.after_present = [&](const PresentedFrame& frame) {
    // The setup's hook runs even for the frame at which the recorder asks to stop.
    const bool go_on = recorder.AfterPresent(frame);
    if (setup.after_present) setup.after_present(frame);
    return go_on;
  };
  run.code = RunShow(show);  // stops the music, which delivers the rest of the audio
  // RunShow has destroyed the song by now, so the recorder's raw pointer is cleared before Finish.
  recorder.set_music(nullptr);
  // Asked again because the exit code cannot tell: a show stopped by quit also returns kExitOk.
  run.interrupted = setup.quit && setup.quit();
  // A stop the recorder asked for is its own to tell.
  run.result = recorder.Finish(run.code == kExitOk && !run.interrupted);
  return run;
}

std::string CannotEndLine(const CaptureResult& result, const std::string& where) {
  std::ostringstream line;
  line << "intro: the show cannot end: the " << result.scene.name << " scene waits for order position "
       << result.scene.awaits_position;
  if (result.stop == CaptureStop::Endless)
    line << " and the song has wrapped round to position 0 twice without reaching it";
  else
    line << " after " << FormatShowTime(result.show_seconds) << " of show time";
  if (result.frames > 0)
    line << "; stopped at " << FormatShowTime(result.show_seconds) << " with " << result.frames
         << " frames in " << where;
  else
    line << "; nothing was recorded";
  line << "; to record it anyway, give the end with --to (e.g. --to 2:00)";
  return line.str();
}

}  // namespace intro
