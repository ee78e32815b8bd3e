// show.cpp -- the whole run, in the order it happens.
#include "main/show.h"

#include <iostream>
#include <memory>

#include "main/display.h"
#include "main/state.h"
#include "scenes/scenes.h"

namespace intro {
namespace {

// Lines are flushed as they are written: a viewer may watch stdout live.
void WriteLine(std::ostream& out, const char* text) { out << text << '\n' << std::flush; }

void Transitions(State& s, int count) {
  for (int i = 0; i < count; ++i) ScreenTransition(s);
}

// Steps 10 to 30: the graphics phase.
void PlaySequence(State& s) {
  SetMusicPosition(s, 3);
  TitleScene(s);
  ClearPage(s.Page1.span());
  Transitions(s, 2);
  ObjectScene(s);
  Transitions(s, 2);
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page5.span());
  Transitions(s, 2);
  LandscapeScene(s);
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
  TunnelFinale(s);
}

}  // namespace

int RunShow(const ShowSetup& setup) {
  std::ostream& out = setup.out ? *setup.out : std::cout;
  std::ostream& err = setup.err ? *setup.err : std::cerr;

  // The state is large (the Screen and the tables); it lives on the heap.
  auto state = std::make_unique<State>();
  State& s = *state;
  s.platform = setup.platform;

  MusicStart started = setup.start_music();
  if (!started.music) {
    err << "MIDAS Error: " << started.error << '\n';
    if (!setup.music_error_hint.empty()) err << setup.music_error_hint << '\n';
    err << std::flush;
    return kExitMusicError;
  }
  s.music = started.music.get();
  WriteLine(out, "blah");
  SetText(s.TextString, "");
  s.RandomState = SeedFromTime(setup.seed ? *setup.seed : s.platform->GetTimeOfDay());

  if (!PrepareState(s, setup.allocate)) {
    // The music is stopped before this exit so the device is released cleanly.
    s.music->Stop();
    err << "Runtime error 203 at 0001:0000." << '\n' << std::flush;
    return kExitNoMemory;
  }
  s.after_present = setup.after_present;

  try {
    SetVideoMode(s, 0x13);
    SetPaletteRamp(s);
    PlaySequence(s);
  } catch (const ShowInterrupted&) {
    // The viewer closed the window or a signal came: straight to the shutdown.
  }

  ReleaseState(s);
  SetVideoMode(s, 0x03);
  s.music->Stop();
  WriteLine(out, "lyhtypylv\u00e4s on soijakastike");
  WriteLine(out, "kauhee kiire.. yh...");
  return kExitOk;
}

}  // namespace intro
