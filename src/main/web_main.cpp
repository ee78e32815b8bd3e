// web_main.cpp -- the program in a browser page. The page passes its query
// options as the desktop's command line (web/page.js) and the same RunShow
// plays: live on the page, the song pulled by Web Audio and the scenes
// following what is heard, or with ?record off-line on the virtual clock,
// recorded as the desktop records, its timeline (checksums included) handed
// to the page at the end.
#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/virtual_clock.h"
#include "main/options.h"
#include "main/recorded_show.h"
#include "main/sequence.h"
#include "music/live_song.h"
#include "music/start.h"
#include "platform/web_audio.h"
#include "platform/web_platform.h"
#include "record/recorder.h"
#include "record/timeline.h"

namespace intro {
namespace {

// clang-format off
EM_JS(void, intro_page_finished, (int code), { introPage.finished(code); });
EM_JS(void, intro_page_timeline, (const char* text, int length), {
  introPage.timeline(UTF8ToString(text, length));
});
EM_JS(void, intro_page_progress, (const char* text), { introPage.progress(UTF8ToString(text)); });
// clang-format on

// The page's --module is the URL as the viewer gave it (the page fetched it
// into the program's file system under that name).
std::string WebModuleHint(const std::string& url) {
  return "intro: the module tried was " + url + "; choose another with ?module=URL";
}

// Off-line, on the show's own clock of 70 frames a second, recorded as the
// desktop records (RunRecordedShow) with the timeline kept in memory and
// nothing else; every few milliseconds of work the browser gets a task, so
// the page stays alive without losing the 4 ms a zero-delay timer per frame
// would cost.
int RunPageRecording(const Options& options, const std::string& module) {
  constexpr double kBatchMs = 12;
  VirtualClock clock;  // kRecordFps
  MemoryTimeline timeline;
  CaptureSettings settings;
  settings.sinks.timeline = &timeline;
  settings.fps = options.record.fps;
  Recorder recorder(clock, settings);
  std::string error;
  if (!recorder.Open(error)) {
    std::cerr << "intro: " << error << '\n';
    return 1;
  }
  double batch_start = PageMilliseconds();
  RecordedShowSetup setup;
  setup.seed = options.seed ? *options.seed : LocalTimeOfDay();
  setup.module = module;
  setup.music_error_hint = WebModuleHint(module);
  setup.after_present = [&] {
    if (PageMilliseconds() - batch_start < kBatchMs) return;
    char text[80];
    std::snprintf(text, sizeof text, "recording: frame %" PRId64 ", %.1f s of the show",
                  clock.frames, clock.Seconds());
    intro_page_progress(text);
    YieldToBrowser();
    batch_start = PageMilliseconds();
  };
  const RecordedShow run = RunRecordedShow(recorder, setup);
  intro_page_progress("");
  if (run.code != kExitOk) return run.code;
  if (run.result.stop != CaptureStop::ShowEnded) {
    std::cerr << "intro: the show cannot end: the " << run.result.scene.name
              << " scene waits for order position " << run.result.scene.awaits_position
              << ", which the song does not reach\n";
    return 1;
  }
  intro_page_timeline(timeline.text().data(), static_cast<int>(timeline.text().size()));
  return kExitOk;
}

// The song and the page's audio output, joined as the desktop joins the song
// and its sound device: the output lets go of the song before it is freed.
class WebLiveMusic final : public Music {
 public:
  explicit WebLiveMusic(std::unique_ptr<LiveSong> song) : song_(std::move(song)) {
    song_->set_clock(&output_);
    output_.Start(*song_);
  }
  ~WebLiveMusic() override { Stop(); }

  void SetPosition(std::int16_t n) override { song_->SetPosition(n); }
  MusicInfo GetInfo() override { return song_->GetInfo(); }
  bool Describe(MusicInfo at, int rows, SongDetails& details) override {
    return song_->Describe(at, rows, details);
  }
  void Stop() override {
    output_.Stop();
    song_->Stop();
  }

 private:
  std::unique_ptr<LiveSong> song_;
  WebAudioOutput output_;
};

int RunLiveShow(const Options& options, const std::string& module) {
  WebOptions web;
  if (options.fps) web.fps = *options.fps;
  WebPlatform platform(web);
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = options.seed;
  setup.music_error_hint = WebModuleHint(module);
  setup.start_music = [&](bool) {
    MusicStart started;
    std::unique_ptr<LiveSong> song = OpenLiveSong(module, started.error);
    if (song) started.music = std::make_unique<WebLiveMusic>(std::move(song));
    return started;
  };
  return RunShow(setup);
}

}  // namespace
}  // namespace intro

int main(int argc, char** argv) {
  using namespace intro;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<Options> options = ParseOptions(args, error);
  int code = 2;
  if (!options) {
    std::cerr << "intro: " << error << '\n';
  } else {
    // The page always names the song (the URL it fetched); nothing to look for.
    const std::string module = options->module.value_or("brutku.s3m");
    code = options->record.dir ? RunPageRecording(*options, module) : RunLiveShow(*options, module);
  }
  intro_page_finished(code);
  return code;
}
