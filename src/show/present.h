// present.h -- the one place where the show's frames leave it. Every completed
// write to the Screen in the graphics mode is handed to the platform as one
// presented frame, then to the show's own watcher (the recorder's timeline,
// say); a stop asked for from outside ends the show at that frame. The scenes
// draw; only these calls present. While a viewer's skip runs the show
// unseen, the presents stop short of the platform and the watcher, no
// retrace is waited for and ESC reads as not held.
#pragma once

#include <cstdint>
#include <span>

#include "base/screen.h"
#include "show/show_time.h"
#include "music/music.h"

namespace intro {

struct State;

// Thrown by a present once the platform or the watcher asks the show to stop
// (window closed, SIGINT/SIGTERM, a recording that cannot go on); RunShow
// (main/sequence.cpp) catches it and runs the shutdown.
struct ShowInterrupted {};

// A frame as it was presented: the Screen's indices and the DAC's palette.
struct PresentedFrame {
  std::span<const std::uint8_t, kScreenBytes> screen;
  const DacPalette& palette;
  FrameSource source;
  ShowScene begins = ShowScene::None;  // the scene whose first frame this is, if any
};

// A step of the sequence as it begins: its name and the order position whose
// arrival ends it, or -1 for a step that ends on its own (a count of frames,
// its work), with that count where it is one (else -1). Seen by the show's
// watcher (a recording that must not wait for ever on a song that never
// reaches the position) and the viewer's panel.
struct SceneStart {
  const char* name;
  int awaits_position;
  int frames = -1;
};

// The scene a presented frame belongs to, by its label and, for the tunnel,
// the song's order position at the frame's start (the latest answer before
// its present): None for frames between scenes. Each present notes the first
// frame of a scene (PresentedFrame::begins) for the viewer and the recorder.
ShowScene FrameScene(FrameSource source, MusicInfo latest_info);

// 0x13: the Screen is zeroed, the window opens, a `mode` frame is presented.
// 0x03: back to text mode; the window closes.
void SetVideoMode(State& s, int mode);
// Entry i = (i div 8, i div 8, i div 4).
void SetPaletteRamp(State& s);
// ClearPage(Screen); a `clear` frame in the graphics mode.
void ClearScreen(State& s);
// CopyPage(page, Screen) and present it with the given label.
void PresentPage(State& s, std::span<const std::uint8_t> page, FrameSource source);
// Presents what was written straight into the Screen.
void PresentScreen(State& s, FrameSource source);
void WaitRetrace(State& s);
bool EscapePressed(State& s);

// Stripes straight onto the Screen, then the blur of rows 1 to 198: two
// presented frames (transition-stripes, transition-blur).
void ScreenTransition(State& s);

}  // namespace intro
