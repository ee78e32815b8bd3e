// display.h -- the writes to the Screen that the viewer sees. Each completed
// write in the graphics mode is handed to the platform as one presented frame.
// This file and stripes.cpp are the only places that present.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace intro {

struct State;

// Thrown by a present once the platform asks the show to stop (window closed,
// SIGINT/SIGTERM); the program entry catches it and runs the shutdown.
struct ShowInterrupted {};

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

}  // namespace intro
