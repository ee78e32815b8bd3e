// web_main.cpp -- the program in a browser page. The page passes its query
// options as the desktop's command line (web/page.js) and the same RunShow
// plays: live on the page, the song pulled by Web Audio and the scenes
// following what is heard, or with ?record off-line on the virtual clock,
// its timeline (checksums included) handed to the page at the end.
#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/timing.h"
#include "base/virtual_clock.h"
#include "main/options.h"
#include "record/output_clock.h"
#include "main/sequence.h"
#include "record/timeline.h"
#include "music/live_song.h"
#include "music/start.h"
#include "platform/headless_platform.h"
#include "platform/web_audio.h"
#include "platform/web_platform.h"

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

// The soundtrack of an off-line run is not kept: only the song's clock counts.
class DiscardSink final : public AudioSink {
 public:
  void Write(std::span<const std::int16_t>) override {}
};

// Off-line, on the show's own clock of 70 frames a second: each present adds
// the timeline lines of the output frames (?fps, 70 by default) that it is
// the latest show frame for, as the desktop's recorder writes them; every few
// milliseconds of work the browser gets a task, so the page stays alive
// without losing the 4 ms a zero-delay timer per frame would cost.
int RunRecordedShow(const Options& options, const std::string& module) {
  constexpr double kBatchMs = 12;
  VirtualClock clock;  // kRecordFps
  std::string timeline = TimelineHeader();
  const OutputClock out(options.record_fps);
  // What a timeline line says of the show frame it shows.
  struct Shown {
    MusicInfo info;
    FrameSource source;
    std::uint64_t checksum;
  };
  std::optional<Shown> previous, current;  // show frames j - 1 and j
  std::int64_t next_k = 1;
  constexpr std::int64_t kNoLast = std::numeric_limits<std::int64_t>::max();
  const auto emit = [&](std::int64_t k, const Shown& f) {
    timeline += TimelineLine(k, out.Seconds(k), f.info, f.source, f.checksum);
  };
  HeadlessPlatform platform(clock);
  const TimeOfDay seed = options.seed ? *options.seed : LocalTimeOfDay();
  platform.set_time_of_day(seed);
  DiscardSink sink;
  Music* music = nullptr;
  double batch_start = PageMilliseconds();

  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = seed;
  setup.music_error_hint = WebModuleHint(module);
  setup.start_music = [&](bool) {
    MusicStart started = StartRecordedMusic(module, clock, sink);
    music = started.music.get();
    return started;
  };
  setup.after_present = [&](const PresentedFrame& frame) {
    // Asking renders the song up to the new time, as in a recording.
    const MusicInfo info = music ? music->GetInfo() : MusicInfo{};
    const std::int64_t j = clock.frames;
    previous = current;
    current = Shown{info, frame.source, FrameChecksum(frame.screen, ExpandDacPalette(frame.palette))};
    out.PickReady(j, next_k, kNoLast, [&](std::int64_t k, bool shows_j) { emit(k, shows_j ? *current : *previous); });
    if (PageMilliseconds() - batch_start >= kBatchMs) {
      char text[80];
      std::snprintf(text, sizeof text, "recording: frame %" PRId64 ", %.1f s of the show",
                    clock.frames, clock.Seconds());
      intro_page_progress(text);
      YieldToBrowser();
      batch_start = PageMilliseconds();
    }
    return true;
  };
  const int code = RunShow(setup);
  music = nullptr;
  // The output ends with the first frame at or after the show's last present.
  if (current) out.PickToEnd(clock.frames, next_k, kNoLast, [&](std::int64_t k) { emit(k, *current); });
  intro_page_progress("");
  if (code == kExitOk) intro_page_timeline(timeline.data(), static_cast<int>(timeline.size()));
  return code;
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
    code = options->record_dir ? RunRecordedShow(*options, module) : RunLiveShow(*options, module);
  }
  intro_page_finished(code);
  return code;
}
