// sequence.cpp -- the whole run, in the order it happens.
#include "main/sequence.h"

#include <iostream>
#include <memory>
#include <optional>

#include "show/present.h"
#include "show/state.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

// Lines are flushed as they are written: a viewer may watch stdout live.
void WriteLine(std::ostream& out, const char* text) { out << text << '\n' << std::flush; }

void Transitions(State& s, int count) {
  for (int i = 0; i < count; ++i) ScreenTransition(s);
}

void Begin(State& s, const char* name, int awaits_position = -1, int frames = -1) {
  s.step = SceneStart{name, awaits_position, frames};
  s.step_began = s.presented;
  if (s.scene_started) s.scene_started(s.step);
}

// The graphics phase: the scenes in their order, with the transitions
// between them.
void PlaySequence(State& s) {
  SetMusicPosition(s, 3);
  Begin(s, "title", -1, kTitleFrames);
  TitleScene(s);
  ClearPage(s.Page1.span());
  Transitions(s, 2);
  Begin(s, "ring", 11);
  ObjectScene(s);
  Begin(s, "transitions");
  Transitions(s, 2);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page5.span());
  Transitions(s, 2);
  Begin(s, "landscape", 13);
  LandscapeScene(s);
  Begin(s, "textures");
  Transitions(s, 2);
  BuildCloudTexture(s);
  Transitions(s, 2);
  SquareScatter(s, 1);
  Transitions(s, 1);
  BuildCloudTexture(s);
  Transitions(s, 1);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  Transitions(s, 1);
  SquareScatter(s, 2);
  Transitions(s, 1);
  Begin(s, "tunnel", 16);
  TunnelFinale(s);
}

}  // namespace

void ReportMusicError(std::ostream& err, const std::string& error, const std::string& hint) {
  err << "MIDAS Error: " << error << '\n';
  if (!hint.empty()) err << hint << '\n';
  err << std::flush;
}

int RunShow(const ShowSetup& setup) {
  std::ostream& out = setup.out ? *setup.out : std::cout;
  std::ostream& err = setup.err ? *setup.err : std::cerr;
  Platform& platform = *setup.platform;

  std::optional<Viewer> viewer;
  SkipTarget target;
  if (setup.viewer) {
    viewer.emplace(platform, out, err, *setup.viewer);
    if (setup.viewer->start_at) target = TargetOf(*setup.viewer->start_at);
  }

  // A show started paused holds its song from the start.
  MusicStart started = setup.start_music(target.kind != SkipTarget::Kind::None || (viewer && viewer->paused()));
  if (!started.music) {
    ReportMusicError(err, started.error, setup.music_error_hint);
    return kExitMusicError;
  }
  WriteLine(out, "blah");
  TimeOfDay seed = setup.seed ? *setup.seed : platform.GetTimeOfDay();

  // The state is large (the Screen and the tables); it lives on the heap.
  // Every run has its own; the last one sees the shutdown.
  std::unique_ptr<State> state;
  bool window = false;  // open since the first run
  // The first run starts unseen at the viewer's start_at; when it ends still
  // unseen, that point never came.
  bool starting = target.kind != SkipTarget::Kind::None;
  bool start_missed = false;
  for (;;) {
    state = std::make_unique<State>();
    State& s = *state;
    s.platform = &platform;
    s.music = started.music.get();
    SetText(s.TextString, "");
    s.RandomState = SeedFromTime(seed);
    if (!PrepareState(s, setup.allocate)) {
      // The music is stopped before this exit so the device is released cleanly.
      s.music->Stop();
      if (window) platform.SetVideoMode(0x03);
      err << "Runtime error 203 at 0001:0000." << '\n' << std::flush;
      return kExitNoMemory;
    }
    s.after_present = setup.after_present;
    s.scene_started = setup.scene_started;
    if (viewer) {
      s.viewer = &*viewer;
      viewer->BeginRun(s.music, target);
    }

    enum class End { Ended, Stopped, Restart } end = End::Ended;
    std::int64_t restart_frame = 0;
    try {
      window = true;
      SetVideoMode(s, 0x13);
      SetPaletteRamp(s);
      PlaySequence(s);
    } catch (const ShowInterrupted&) {
      // The viewer closed the window or a signal came: straight to the shutdown.
      end = End::Stopped;
    } catch (const ShowRestart& restart) {
      end = End::Restart;
      restart_frame = restart.frame;
    }
    ReleaseState(s);
    if (starting && end == End::Ended && viewer->unseen()) {
      start_missed = true;
      break;
    }
    starting = false;
    if (end == End::Stopped || (end == End::Ended && !(viewer && viewer->settings().loop))) break;

    // Another run, in the same window: from the start (a loop has a new seed
    // unless one was given), or back to a point of the song.
    s.music->Stop();
    target = {};
    if (end == End::Ended) {
      if (!setup.seed) seed = platform.GetTimeOfDay();
    } else if (restart_frame > 0) {
      target.kind = SkipTarget::Kind::Frame;
      target.frame = restart_frame;
    }
    started = setup.start_music(target.kind != SkipTarget::Kind::None || viewer->paused());
    if (!started.music) {
      platform.SetVideoMode(0x03);
      ReportMusicError(err, started.error, setup.music_error_hint);
      return kExitMusicError;
    }
  }

  SetVideoMode(*state, 0x03);
  state->music->Stop();
  WriteLine(out, "lyhtypylv\u00e4s on soijakastike");
  WriteLine(out, "kauhee kiire.. yh...");
  if (start_missed) {
    const double end_seconds = static_cast<double>(state->presented) / kRecordFps;
    err << "intro: " << StartPastTheEnd(setup.start_at_option, *setup.viewer->start_at, end_seconds)
        << '\n' << std::flush;
    return kExitStartPastTheEnd;
  }
  return kExitOk;
}

}  // namespace intro
