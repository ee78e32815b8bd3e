// web_main.cpp -- the program in a browser page. The page passes its query
// options as the desktop's command line (web/page/10-page.js) and the same RunShow
// plays: live on the page, with the desktop's viewer (its keys, and the
// page's controls as more keys), the song pulled by Web Audio and the scenes
// following what is heard; or with ?record off-line on the virtual clock,
// recorded as the desktop records, its timeline (checksums included) handed
// to the page at the end.
//
// Live, the program first records the show unseen, keeping nothing, to find
// where each scene begins and where the show ends (the page's chapters),
// then waits for the page's start (a click, or at once where sound may start
// by itself).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/exit_code.h"
#include "base/virtual_clock.h"
#include "main/module_path.h"
#include "main/options.h"
#include "run/recorded_show.h"
#include "run/sequence.h"
#include "run/steered_music.h"
#include "music/live_song.h"
#include "music/kept_song.h"
#include "music/music.h"
#include "music/recorded_music.h"
#include "platform/web_audio.h"
#include "platform/web_platform.h"
#include "record/recorder.h"
#include "record/timeline.h"
#include "show/show_time.h"

namespace intro {
namespace {

// clang-format off
EM_JS(void, intro_page_finished, (int code), { introPage.finished(code); });
EM_JS(void, intro_page_timeline, (const char* text, int length), {
  introPage.timeline(UTF8ToString(text, length));
});
EM_JS(void, intro_page_progress, (const char* text), { introPage.progress(UTF8ToString(text)); });
EM_JS(void, intro_page_chapters, (const char* text), { introPage.chapters(UTF8ToString(text)); });
EM_ASYNC_JS(void, intro_page_wait_for_start, (), { await introPage.whenStarted(); });
EM_JS(void, intro_page_seed, (const char* text), { introPage.setSeed(UTF8ToString(text)); });
// The wasm memory's size as the index's run begins and once it is made, with
// the bytes the index holds; and where the seeks' counts are (two ints, read
// by the page whenever it is asked).
EM_JS(void, intro_page_index_begins, (), { introPage.seekIndex.memoryBefore = HEAP8.length; });
EM_JS(void, intro_page_index_made, (double bytes), {
  introPage.seekIndex.memoryAfter = HEAP8.length;
  introPage.seekIndex.bytes = bytes;
});
EM_JS(void, intro_page_seek_counts, (const int* counts), { introPage.seekIndex.counts = counts; });
EM_JS(void, intro_page_screenshot, (const void* rgba, const char* name), {
  introPage.saveScreenshot(HEAPU8.subarray(rgba, rgba + 256000), UTF8ToString(name));
});
// clang-format on

// The page's --module is the URL as the viewer gave it (the page fetched it
// into the program's file system under that name).
std::string WebModuleHint(const std::string& url) {
  return "intro: the module tried was " + url + "; choose another with ?module=URL";
}

// Off-line, on the show's own clock of 70 frames a second, recorded as the
// desktop records (RunRecordedShow) with the timeline kept in memory and
// nothing else; every 30 ms of work the browser gets a task, so
// the page stays alive without losing the 4 ms a zero-delay timer per frame
// would cost.
int RunPageRecording(const Options& options, const std::string& module) {
  constexpr double kBatchMs = 30;
  VirtualClock clock;  // kRecordFps
  MemoryTimeline timeline;
  CaptureSettings settings;
  settings.sinks.timeline = &timeline;
  settings.fps = options.record.fps;
  settings.from = options.record.from;
  settings.to = options.record.to;
  Recorder recorder(clock, settings);
  std::string error;
  if (!recorder.Open(error)) {
    std::cerr << "intro: " << error << '\n';
    return kExitFailed;
  }
  double batch_start = PageMilliseconds();
  RecordedShowSetup setup;
  setup.seed = options.seed ? *options.seed : LocalTimeOfDay();
  setup.module = module;
  setup.music_error_hint = WebModuleHint(module);
  setup.after_present = [&](const PresentedFrame&) {
    if (PageMilliseconds() - batch_start < kBatchMs) return;
    char text[80];
    std::snprintf(text, sizeof text, "recording: frame %" PRId64 ", %.1f s of the show",
                  clock.frames, clock.Seconds());
    intro_page_progress(text);
    YieldToBrowser();
    batch_start = PageMilliseconds();
  };
  const RecordedShow run = RunRecordedShow(recorder, setup);
  // The seed it used, given or the clock's, so that it can be recorded again.
  intro_page_progress(("recorded with ?seed=" + SeedText(setup.seed)).c_str());
  if (run.code != kExitOk) return run.code;
  // A show that cannot end stops as the desktop's recording stops, with its
  // line; the page offers the timeline of the frames it has.
  const bool endless = run.result.stop == CaptureStop::Endless || run.result.stop == CaptureStop::Backstop;
  if (endless) std::cerr << CannotEndLine(run.result, "timeline.tsv") << '\n';
  if (run.result.frames > 0 || !endless)
    intro_page_timeline(timeline.text().data(), static_cast<int>(timeline.text().size()));
  return endless ? kExitFailed : kExitOk;
}

// The page's chapter lines from the frame each scene began at (the frames
// presented before it; 0: not reached) and the frames of the run. A frame
// is counted as the recording counts it: once it has been presented.
std::string ChapterLines(const PerScene<std::int64_t>& scene_frames, std::int64_t frames, bool complete) {
  const auto song_at = [](std::int64_t n) { return VirtualClock{kRecordFps, n}.SampleAt(kAudioRate); };
  std::string lines;
  for (const ShowScene scene : kShowScenes)
    if (scene_frames[scene] > 0)
      lines += std::string(ShowSceneName(scene)) + ' ' + std::to_string(song_at(scene_frames[scene] + 1)) + '\n';
  return lines + (complete ? "end " : "open ") + std::to_string(song_at(frames)) + '\n';
}

// The show recorded unseen, keeping nothing, for the song frame at which
// each scene begins and the show ends. A show that cannot end stops by the
// recording's rule (a scene waits for an order position and the song has
// wrapped round to position 0 twice meanwhile, or the backstop's show time
// has passed): the page then knows the scenes it found and that the end is
// open. Lines for the page: "SCENE SONG_FRAMES" for each scene's first frame,
// then "end SONG_FRAMES" or "open SONG_FRAMES". Returns the show's exit code
// (a song that does not play is said as the show says it).
int FindChapters(const TimeOfDay seed, const std::string& module) {
  constexpr double kBatchMs = 30;
  VirtualClock clock;
  Recorder recorder(clock, CaptureSettings{});
  std::string error;
  if (!recorder.Open(error)) {
    std::cerr << "intro: " << error << '\n';
    return kExitFailed;
  }
  PerScene<std::int64_t> scene_frames;
  double batch_start = PageMilliseconds();
  std::ostringstream quiet;  // the show's own lines are the live run's to say
  RecordedShowSetup setup;
  setup.seed = seed;
  setup.module = module;
  setup.music_error_hint = WebModuleHint(module);
  setup.out = &quiet;
  setup.after_present = [&](const PresentedFrame& frame) {
    if (frame.begins != ShowScene::None && scene_frames[frame.begins] == 0)
      scene_frames[frame.begins] = clock.frames - 1;
    if (PageMilliseconds() - batch_start < kBatchMs) return;
    YieldToBrowser();
    batch_start = PageMilliseconds();
  };
  const RecordedShow run = RunRecordedShow(recorder, setup);
  if (run.code != kExitOk) return run.code;
  const bool open = run.result.stop == CaptureStop::Endless || run.result.stop == CaptureStop::Backstop;
  intro_page_chapters(ChapterLines(scene_frames, clock.frames, !open).c_str());
  return kExitOk;
}

// F12 and the page's button: the frame as the browser's PNG of its exact
// colours, downloaded as intro-0001.png, intro-0002.png, ...
class WebScreenshots final : public Screenshots {
 public:
  std::optional<std::string> Save(std::span<const std::uint8_t, kScreenBytes> screen,
                                  const DacPalette& palette, std::string&) override {
    const RgbPalette rgb = ExpandDacPalette(palette);
    for (std::size_t i = 0; i < kScreenBytes; ++i) {
      const auto& c = rgb[screen[i]];
      rgba_[4 * i] = c[0];
      rgba_[4 * i + 1] = c[1];
      rgba_[4 * i + 2] = c[2];
      rgba_[4 * i + 3] = 255;
    }
    char name[32];
    std::snprintf(name, sizeof name, "intro-%04d.png", next_++);
    intro_page_screenshot(rgba_.data(), name);
    return std::string(name);
  }

 private:
  int next_ = 1;
  std::array<std::uint8_t, 4 * kScreenBytes> rgba_{};
};

// The index that seeks land from (show/seek.h), made at load for the first
// run's seed: the show once more, unseen, with the song kept; the browser
// gets its turn every few milliseconds. Null when it cannot be made.
std::shared_ptr<const SeekIndex> MakePageSeekIndex(const TimeOfDay seed, const std::string& module) {
  constexpr double kBatchMs = 12;
  static SilentSink sink;
  intro_page_index_begins();
  double batch_start = PageMilliseconds();
  auto index = std::make_shared<SeekIndex>();
  const bool made = MakeSeekIndex(
      [&](const VirtualClock& clock, KeptSong& keep) { return StartRecordedMusic(module, clock, sink, &keep); },
      seed, DefaultPageAllocator, nullptr, *index, [&] {
        if (PageMilliseconds() - batch_start < kBatchMs) return;
        YieldToBrowser();
        batch_start = PageMilliseconds();
      });
  if (!made) return nullptr;
  intro_page_index_made(static_cast<double>(index->SnapshotBytes() + index->song.bytes()));
  return index;
}

// The chapters and the index from one run: the index's (as FindChapters
// tells them: each scene's first frame and the show's end as song frames,
// the end open when the run was cut short, here by the index's budget). A
// song that does not play is said by FindChapters' run.
int FindChaptersAndIndex(const TimeOfDay seed, const std::string& module,
                         std::shared_ptr<const SeekIndex>& index) {
  index = MakePageSeekIndex(seed, module);
  if (!index) return FindChapters(seed, module);
  intro_page_chapters(ChapterLines(index->scene_frames, index->frames, index->complete).c_str());
  return kExitOk;
}

// The program's words for its options, as the page's query names them:
// "--start-at" becomes "?start-at" wherever a whole option name stands.
std::string InPageWords(std::string text) {
  for (const OptionEntry& option : OptionTable()) {
    const std::string name(option.name);
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      const bool whole = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
      if (whole) text.replace(at, 2, "?");
    }
  }
  return text;
}

// The live run's song, while there is one.
SteerableMusic* live_music = nullptr;

// seed: the first run's; with no ?seed a loop's later runs take the clock's,
// as on the desktop. The page is told each run's seed (its links name it).
// Seeks in the runs of the first seed land from index when there is one.
int RunLiveShow(const Options& options, const std::string& module, TimeOfDay seed,
                std::shared_ptr<const SeekIndex> index) {
  WebOptions web;
  if (options.fps) web.fps = *options.fps;
  web.first_time_of_day = seed;
  web.on_time_of_day = [](TimeOfDay t) { intro_page_seed(SeedText(t).c_str()); };
  WebPlatform platform(web);
  if (options.seed) intro_page_seed(SeedText(*options.seed).c_str());
  WebScreenshots screenshots;
  ViewerSettings viewer;
  viewer.screenshots = &screenshots;
  viewer.start_at = options.start_at;
  viewer.loop = options.loop;
  viewer.volume = options.volume;
  viewer.paused = options.paused;
  viewer.info = options.info;

  // The page's time and scrubber count the song's frames for the frame on
  // it (#info's lines are the viewer's own); its sync line asks for them
  // whenever it is drawn.
  SteerableMusic*& music = live_music;
  platform.set_song_frames([&]() -> std::int64_t { return music ? music->PlayedFrames() : 0; });

  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = options.seed;
  setup.music_error_hint = WebModuleHint(module);
  setup.viewer = &viewer;
  setup.seek_index = std::move(index);
  // The seeks made and those that fell back to a run of the show, over all
  // the page's runs.
  static ShowSetup::SeekCounts seek_counts;
  static_assert(std::is_standard_layout_v<ShowSetup::SeekCounts> && sizeof(ShowSetup::SeekCounts) == 2 * sizeof(int));
  setup.seek_counts = &seek_counts;
  intro_page_seek_counts(&seek_counts.seeks);
  setup.start_at_option = "?start-at";
  setup.start_music = [&](bool held) {
    MusicStart started;
    music = nullptr;
    std::unique_ptr<LiveSong> song = OpenLiveSong(module, started.error);
    if (song) {
      auto output = std::make_unique<WebAudioOutput>();
      output->Start(*song, held);
      auto live = std::make_unique<SteeredMusic>(std::move(song), std::move(output), held);
      music = live.get();
      started.music = std::move(live);
    }
    return started;
  };
  const int code = RunShow(setup);
  music = nullptr;
  return code;
}

}  // namespace
}  // namespace intro

// The song frames heard by now, for the page's sync line; -1 without a live song.
extern "C" EMSCRIPTEN_KEEPALIVE double intro_song_played() {
  return intro::live_music ? static_cast<double>(intro::live_music->PlayedFrames()) : -1;
}

int main(int argc, char** argv) {
  using namespace intro;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<Options> options = ParseOptions(args, error);
  int code = kExitUsage;
  if (!options) {
    std::cerr << "intro: " << InPageWords(error) << '\n';
  } else {
    SetProgramMixer(options->mixer);
    // The page always names the song (the URL it fetched); nothing to look for.
    const std::string module = options->module.value_or(kModuleName);
    if (options->record.dir) {
      code = RunPageRecording(*options, module);
    } else {
      const TimeOfDay seed = options->seed ? *options->seed : LocalTimeOfDay();
      std::shared_ptr<const SeekIndex> index;
      code = FindChaptersAndIndex(seed, module, index);
      if (code == kExitOk) {
        intro_page_wait_for_start();
        code = RunLiveShow(*options, module, seed, std::move(index));
      }
    }
  }
  intro_page_finished(code);
  return code;
}
