// main.cpp -- reads the command line and hands the show its platform and music.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "run/live_music.h"
#include "main/module_path.h"
#include "main/options.h"
#include "main/record_main.h"
#include "main/screenshot.h"
#include "run/sequence.h"
#include "music/mixer.h"
#include "music/recorded_music.h"
#include "platform/sdl_platform.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  using namespace intro;
  // Before anything else: a signal from the first instant on gives the
  // closing lines and its exit code, as one in the middle of the show does.
  InstallQuitSignals();
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<Options> options = ParseOptions(args, error);
  if (!options) {
    std::cerr << "intro: " << error << "\nTry 'intro --help' for more information.\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << Usage();
    return kExitOk;
  }
  if (options->version) {
    std::cout << "intro " << INTRO_VERSION << '\n';
    return kExitOk;
  }

  SetProgramMixer(options->mixer);
  const ModuleChoice module = ChooseModule(options->module);
  if (options->recording()) {
    RecordOptions record = options->record;
    record.seed = options->seed;
    record.module = module.path;
    record.module_hint = module.error_hint;
    return RunRecording(record);
  }

  SdlOptions sdl;
  sdl.fullscreen = options->fullscreen;
  if (options->renderer) sdl.renderer = *options->renderer;
  if (options->scale) sdl.scale = *options->scale;
  if (options->look) sdl.look = *options->look;
  if (options->fps) sdl.fps = *options->fps;
  sdl.display_rate = options->display_rate;
  std::unique_ptr<Platform> platform = CreateSdlPlatform(sdl, error);
  if (!platform) {
    std::cerr << "intro: " << error << '\n';
    return kExitFailed;
  }

  ShowSetup setup;
  setup.platform = platform.get();
  setup.seed = options->seed;
  setup.music_error_hint = module.error_hint;
  // A missing sound device is said once, not again at every restart.
  std::ostringstream said_already;
  bool first_start = true;
  setup.start_music = [&](bool held) {
    MusicStart started = StartLiveMusic(module.path, options->sound,
                                        first_start ? std::cerr : said_already, held);
    first_start = false;
    return started;
  };
  // Seeks land at once from a run of the show made beside it, whose song
  // is kept (nothing is written: the samples only go to the kept copy).
  setup.start_kept_music = [&module](const VirtualClock& clock, KeptSong& keep) {
    static SilentSink sink;
    return StartRecordedMusic(module.path, clock, sink, &keep);
  };
  PngScreenshots screenshots;  // in the current directory
  const ViewerSettings viewer = ViewerSettingsOf(*options, module.path, &screenshots);
  setup.viewer = &viewer;
  const int code = RunShow(setup);
  platform.reset();
  if (code == kExitOk && DisplayConnectionLost() && QuitSignal() == 0) {
    std::cerr << "intro: the connection to the display was lost (the window was killed or the X server ended)\n";
    return kExitFailed;  // as when there is no display at all
  }
  return ExitCodeAfterSignal(code);
}
