// web_main.cpp -- the program in a browser page. The page passes its query
// options as the desktop's command line (web/page/10-page.js) and the same RunShow
// plays: live on the page, with the desktop's viewer (its keys, and the
// page's controls as more keys), the song pulled by Web Audio and the scenes
// following what is heard; or with ?record off-line on the virtual clock,
// recorded as the desktop records, its timeline (checksums included) handed
// to the page at the end.
//
// Live, the program begins the seek index (the show run unseen, its song
// kept), which also gives the page's chapters, and makes it between the
// browser's turns until the page's start (a click, or at once where sound
// may start by itself); the show then starts at once, and the rest of the
// index is made in slices between its frames. A song of the viewer's own
// (dropped on the page or picked with its song button) is checked as the
// desktop checks --module; a good one ends the run on the page and the show
// plays again, from its start, to it.
#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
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
#include "music/module_check.h"
#include "music/music.h"
#include "music/recorded_music.h"
#include "platform/web_audio.h"
#include "platform/web_platform.h"
#include "record/recorder.h"
#include "record/timeline.h"
#include "show/frame_info.h"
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
EM_JS(int, intro_page_start_given, (), { return introPage.isStarted() ? 1 : 0; });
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
// A new run for the viewer's own song begins: the page clears its console
// and tells the volume it has (muted, it gives the new run the mute key) and
// whether the panel is open (bit 9; the low byte is the volume).
EM_JS(int, intro_page_new_song, (const char* name), { return introPage.newSong(UTF8ToString(name)); });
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

// The index that seeks land from (show/seek.h), for the first run's seed:
// the show once more, unseen, with the song kept. It is made beside the
// live show, which needs none until its first seek: the index's run is a
// fiber of its own (its own stack; the ASYNCIFY build swaps stacks), and
// the page's main line gives it a slice of time at a time -- before the
// click between the browser's turns, then after each frame the live show
// presents. A seek made before it is done waits for the rest of it, the
// browser getting its turns meanwhile. The page is told the chapters (the
// index's scene frames and end) once it is done.
class PageIndexRun {
 public:
  PageIndexRun(TimeOfDay seed, std::string module) : seed_(seed), module_(std::move(module)) {
    emscripten_fiber_init_from_current_context(&main_, main_async_.data(), main_async_.size());
    emscripten_fiber_init(&run_, &PageIndexRun::Entry, this, stack_.data(), stack_.size(),
                          run_async_.data(), run_async_.size());
  }
  PageIndexRun(const PageIndexRun&) = delete;
  PageIndexRun& operator=(const PageIndexRun&) = delete;

  bool done() const { return done_; }
  // Made, once done; null when it could not be made (the song did not start).
  const std::shared_ptr<const SeekIndex>& index() const { return index_; }

  // Lets the index's run go on for about ms milliseconds (at least a frame).
  void RunFor(double ms) {
    if (done_) return;
    slice_end_ = PageMilliseconds() + ms;
    emscripten_fiber_swap(&main_, &run_);
  }

  // The run given up (another song is to play): it ends at its next frame,
  // and neither the page nor index() learn of it.
  void Abandon() {
    stop_.store(true, std::memory_order_relaxed);
    while (!done_) RunFor(1000);
  }

  // The rest of the index, the browser getting its turn between slices.
  const std::shared_ptr<const SeekIndex>& Finish() {
    while (!done_) {
      RunFor(12);
      if (!done_) YieldToBrowser();
    }
    return index_;
  }

 private:
  static void Entry(void* self) { static_cast<PageIndexRun*>(self)->Make(); }

  void Make() {
    static SilentSink sink;
    intro_page_index_begins();
    auto index = std::make_shared<SeekIndex>();
    const bool made = MakeSeekIndex(
        [&](const VirtualClock& clock, KeptSong& keep) { return StartRecordedMusic(module_, clock, sink, &keep); },
        seed_, DefaultPageAllocator, &stop_, *index, [&] {
          if (PageMilliseconds() >= slice_end_) emscripten_fiber_swap(&run_, &main_);
        });
    if (made && !stop_.load(std::memory_order_relaxed)) {
      intro_page_index_made(static_cast<double>(index->SnapshotBytes() + index->song.bytes()));
      intro_page_chapters(ChapterLines(index->scene_frames, index->frames, index->complete).c_str());
      index_ = std::move(index);
    }
    done_ = true;
    // A fiber never returns: it is not resumed again.
    for (;;) emscripten_fiber_swap(&run_, &main_);
  }

  const TimeOfDay seed_;
  const std::string module_;
  double slice_end_ = 0;
  bool done_ = false;
  std::atomic<bool> stop_{false};  // the run is given up
  std::shared_ptr<const SeekIndex> index_;
  emscripten_fiber_t main_{};
  emscripten_fiber_t run_{};
  // The asyncify buffers hold the unwound calls of the stack that is not
  // running (the live show's, the index run's).
  std::array<char, 65536> main_async_{};
  std::array<char, 65536> run_async_{};
  std::vector<char> stack_ = std::vector<char>(1 << 20);  // the index run's C stack
};

// The index's run begun, with its first slice: a song that does not start
// is found then (the run ends at once), and is said by FindChapters' run,
// which then stands in for the chapters. Null with that run's exit code in
// code when the show cannot play.
std::unique_ptr<PageIndexRun> BeginIndexAndChapters(const TimeOfDay seed, const std::string& module, int& code) {
  auto run = std::make_unique<PageIndexRun>(seed, module);
  run->RunFor(4);
  code = kExitOk;
  if (run->done() && !run->index()) {
    code = FindChapters(seed, module);
    return nullptr;
  }
  return run;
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

// A song of the viewer's own: the page writes its path in the program's file
// system here, and a good one waits in next_song until the run on the page
// has stopped for it.
char song_path[1024];
std::string next_song;

// The line after "MIDAS Error: ..." for a song of the viewer's own.
std::string DroppedSongHint(const std::string& path) {
  return "intro: the module tried was " + PanelFileName(path) +
         "; drop another on the page or choose one with the song button";
}

// The index's slice after each frame of the live show: a third of a frame
// at the show's 70 a second.
constexpr double kIndexSliceMs = 4;

// seed: the first run's; with no ?seed a loop's later runs take the clock's,
// as on the desktop. The page is told each run's seed (its links name it).
// Seeks in the runs of the first seed land from index when there is one.
int RunLiveShow(const Options& options, const std::string& module, TimeOfDay seed,
                PageIndexRun* index_run, const std::string& hint) {
  WebOptions web;
  if (options.fps) web.fps = *options.fps;
  web.first_time_of_day = seed;
  web.on_time_of_day = [](TimeOfDay t) { intro_page_seed(SeedText(t).c_str()); };
  web.stop_requested = [] { return !next_song.empty(); };
  // A pause makes the index on (a larger slice: no frames to keep up).
  if (index_run) web.while_idle = [index_run] { index_run->RunFor(2 * kIndexSliceMs); };
  WebPlatform platform(web);
  if (options.seed) intro_page_seed(SeedText(*options.seed).c_str());
  WebScreenshots screenshots;
  const ViewerSettings viewer = ViewerSettingsOf(options, module, &screenshots);

  // The page's time and scrubber count the song's frames for the frame on
  // it (#info's lines are the viewer's own); its sync line asks for them
  // whenever it is drawn.
  SteerableMusic*& music = live_music;
  platform.set_song_frames([&]() -> std::int64_t { return music ? music->PlayedFrames() : 0; });

  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = options.seed;
  setup.music_error_hint = hint;
  setup.viewer = &viewer;
  if (index_run) {
    setup.pending_index_seed = seed;
    setup.finish_seek_index = [index_run] { return index_run->Finish(); };
    // What is left of the index is made after each frame, in the time the
    // frame leaves before the next.
    setup.after_present = [index_run](const PresentedFrame&) {
      index_run->RunFor(kIndexSliceMs);
      return true;
    };
  }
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

// Where the page writes the path of the viewer's own song (NUL-terminated,
// at most intro_song_path_size() bytes with the NUL).
extern "C" EMSCRIPTEN_KEEPALIVE char* intro_song_path() { return intro::song_path; }
extern "C" EMSCRIPTEN_KEEPALIVE int intro_song_path_size() { return static_cast<int>(sizeof intro::song_path); }

// Checks the song at intro_song_path() as the show opens one: null when it
// plays (the run on the page then stops and the show plays to it), else the
// desktop's lines for it ("MIDAS Error: ..." and which file it was).
extern "C" EMSCRIPTEN_KEEPALIVE const char* intro_play_song() {
  using namespace intro;
  static std::string said;
  const std::string path(song_path, strnlen(song_path, sizeof song_path));
  std::string error;
  if (path.empty() || !OpenLiveSong(path, error)) {
    std::ostringstream lines;
    ReportMusicError(lines, error.empty() ? kErrorNoFile : error, DroppedSongHint(path));
    said = lines.str();
    return said.c_str();
  }
  next_song = path;
  return nullptr;
}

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
      std::unique_ptr<PageIndexRun> index_run = BeginIndexAndChapters(seed, module, code);
      if (code == kExitOk) {
        // Before the click the index is made between the browser's turns,
        // and the click starts the show at once however far it has come.
        if (index_run) {
          while (!index_run->done() && !intro_page_start_given()) {
            index_run->RunFor(12);
            YieldToBrowser();
          }
        }
        intro_page_wait_for_start();
        code = RunLiveShow(*options, module, seed, index_run.get(), WebModuleHint(module));
      }
      // The viewer's own song: a new run of the show, from its start, as
      // with --module on the desktop, the page's volume, mute and panel kept.
      while (code == kExitOk && !next_song.empty()) {
        if (index_run) index_run->Abandon();
        index_run.reset();
        const std::string song = std::exchange(next_song, std::string());
        const int page = intro_page_new_song(PanelFileName(song).c_str());
        Options next = *options;
        next.start_at.reset();
        next.paused = false;
        next.volume = page & 0xff;
        next.info = (page & 0x200) != 0;
        const TimeOfDay song_seed = options->seed ? *options->seed : LocalTimeOfDay();
        index_run = BeginIndexAndChapters(song_seed, song, code);
        if (code == kExitOk) code = RunLiveShow(next, song, song_seed, index_run.get(), DroppedSongHint(song));
      }
    }
  }
  intro_page_finished(code);
  return code;
}
