// web_main.cpp -- the program in a browser page: the page passes its query
// options as the desktop's command line (web/page.js), and the show runs as
// on the desktop, live on the page or, with ?record, off-line on the
// virtual clock with its timeline handed to the page.
#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "main/options.h"
#include "main/show.h"
#include "music/start.h"
#include "platform/headless_platform.h"
#include "platform/virtual_clock.h"
#include "platform/web_platform.h"
#include "platform/web_audio.h"
#include "music/module_player.h"
#include <array>
#include <atomic>

namespace intro {
namespace {

// clang-format off
EM_JS(void, intro_page_finished, (int code), { introPage.finished(code); });
EM_JS(void, intro_page_timeline, (const char* text, int length), {
  introPage.timeline(UTF8ToString(text, length));
});
EM_JS(void, intro_page_progress, (const char* text), { introPage.progress(UTF8ToString(text)); });
// clang-format on

// The soundtrack of an off-line run is not kept: only the song's clock counts.
class DiscardSink final : public AudioSink {
 public:
  void Write(std::span<const std::int16_t>) override {}
};

// Off-line, each present adds its timeline line; every few milliseconds of
// work the browser gets a task, so the page stays alive without losing the
// time a zero-delay timer per frame would cost.
int RunRecordedShow(const Options& options) {
  constexpr double kBatchMs = 12;
  VirtualClock clock;
  clock.fps = options.fps ? *options.fps : 70.0;
  HeadlessPlatform platform(clock);
  const TimeOfDay seed = options.seed ? *options.seed : LocalTimeOfDay();
  platform.set_time_of_day(seed);
  DiscardSink sink;
  Music* music = nullptr;
  std::string timeline = "frame\ttime\torder\trow\tsource\n";
  double batch_start = PageMilliseconds();
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes>, FrameSource source) {
    const MusicInfo info = music ? music->GetInfo() : MusicInfo{};
    char line[96];
    std::snprintf(line, sizeof line, "%" PRId64 "\t%.6f\t%u\t%u\t%s\n", clock.frames,
                  clock.Seconds(), static_cast<unsigned>(info.position),
                  static_cast<unsigned>(info.row), FrameSourceName(source));
    timeline += line;
    if (PageMilliseconds() - batch_start >= kBatchMs) {
      char text[64];
      std::snprintf(text, sizeof text, "recording: frame %" PRId64 ", %.1f s of the show",
                    clock.frames, clock.Seconds());
      intro_page_progress(text);
      YieldToBrowser();
      batch_start = PageMilliseconds();
    }
  });
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = seed;
  setup.start_music = [&] {
    MusicStart started = StartRecordedMusic(options.module, clock, sink);
    music = started.music.get();
    return started;
  };
  const int code = RunShow(setup);
  music = nullptr;
  if (code == kExitOk) {
    intro_page_progress("");
    intro_page_timeline(timeline.data(), static_cast<int>(timeline.size()));
  }
  return code;
}

// PROVISIONAL until main's LiveSong: marks per 64-frame cell.
class TempLiveSong final : public Music, public AudioSource {
 public:
  TempLiveSong(std::unique_ptr<ModulePlayer> p, AudioClock& c) : player_(std::move(p)), clock_(c) {}
  void Pull(std::span<std::int16_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const std::size_t piece = std::min<std::size_t>(2 * (64 - rendered_ % 64), out.size() - done);
      if (player_) player_->Render(48000, out.subspan(done, piece));
      rendered_ += static_cast<std::int64_t>(piece / 2);
      const MusicInfo info = player_ ? player_->Info() : last_;
      marks_[static_cast<std::size_t>((rendered_ - 1) / 64) % marks_.size()] = {(rendered_ - 1) / 64, info};
      done += piece;
    }
  }
  void SetPosition(std::int16_t n) override {
    if (!player_) return;
    player_->SetPosition(n);
    floor_ = player_->Info();
    for (auto& m : marks_) m.info = floor_;
  }
  MusicInfo GetInfo() override {
    const std::int64_t cell = clock_.HeardFrame() / 64;
    const Mark& m = marks_[static_cast<std::size_t>(cell) % marks_.size()];
    return m.cell == cell ? m.info : floor_;
  }
  void Stop() override { player_.reset(); }
 private:
  struct Mark { std::int64_t cell = -1; MusicInfo info; };
  std::unique_ptr<ModulePlayer> player_;
  AudioClock& clock_;
  std::int64_t rendered_ = 0;
  MusicInfo last_, floor_;
  std::array<Mark, 1024> marks_{};
};

int RunLiveShow(const Options& options) {
  WebOptions web;
  if (options.fps) web.fps = *options.fps;
  WebPlatform platform(web);
  WebAudioOutput output;
  std::unique_ptr<TempLiveSong> song;
  ShowSetup setup;
  setup.platform = &platform;
  setup.seed = options.seed;
  setup.start_music = [&] {
    MusicStart started;
    auto player = ModulePlayer::OpenFile(options.module, started.error);
    if (!player) return started;
    auto live = std::make_unique<TempLiveSong>(std::move(player), output);
    TempLiveSong* raw = live.get();
    output.Start(*raw);
    struct Handle final : Music {
      TempLiveSong* s; WebAudioOutput* o;
      void SetPosition(std::int16_t n) override { s->SetPosition(n); }
      MusicInfo GetInfo() override { return s->GetInfo(); }
      void Stop() override { o->Stop(); s->Stop(); }
    };
    auto h = std::make_unique<Handle>(); h->s = raw; h->o = &output;
    song = std::move(live);
    started.music = std::move(h);
    return started;
  };
  const int code = RunShow(setup);
  output.Stop();
  return code;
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
  } else if (options->record_dir) {
    code = RunRecordedShow(*options);
  } else {
    code = RunLiveShow(*options);
  }
  intro_page_finished(code);
  return code;
}
