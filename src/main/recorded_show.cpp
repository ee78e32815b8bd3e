/*
 * Runs the show once on the recorder's virtual clock, passing scene starts, presented frames and
 * the song's audio to the recorder, then gathers the exit code, interruption and capture result.
 */
#include "main/recorded_show.h"

#include "main/sequence.h"

namespace intro {

RecordedShow RunRecordedShow(Recorder& recorder, const RecordedShowSetup& setup) {
  RecordedShow run;
  VirtualClock& clock = recorder.clock();
  NullPlatform platform(clock, setup.seed);
  platform.set_quit(setup.quit);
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
    // The recorder only borrows the song, which goes back to RunShow with the return; a failed
    // start hands over null.
    recorder.set_music(started.music.get(), started.wraps);
    return started;
  };
  show.scene_started = [&](const SceneStart& scene) { recorder.SceneStarted(scene); };
  show.after_present = [&](const PresentedFrame& frame) {
    const bool go_on = recorder.AfterPresent(frame);
    // Called even when the recorder has just asked to stop; only the recorder's answer decides
    // whether the show goes on.
    if (setup.after_present) setup.after_present(frame);
    return go_on;
  };
  run.code = RunShow(show);  // stops the music, which delivers the rest of the audio
  // The song is gone once RunShow returns, so the borrowed pointer is dropped before Finish.
  recorder.set_music(nullptr);
  run.interrupted = setup.quit && setup.quit();
  // A stop the recorder asked for is its own to tell.
  run.result = recorder.Finish(run.code == kExitOk && !run.interrupted);
  return run;
}

}  // namespace intro
