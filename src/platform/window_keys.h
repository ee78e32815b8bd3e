// window_keys.h -- the keys of the live window and what they do, in one
// table: --help's list of keys and the window's own key help (H) are made
// from it, and each entry names the viewer's key it gives (the window's
// key handling maps the keyboard to those).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace intro {

struct WindowKey {
  std::string_view keys;  // as a user reads them: "Right, Left", "ESC (hold)"
  std::string_view does;
  // The viewer's keys these give, in the order the keys are named; none for
  // the keys the window handles itself (fullscreen, ESC).
  std::optional<ViewerKey> first = {}, second = {}, third = {};
};

inline constexpr WindowKey kWindowKeys[] = {
    {"Space", "pause and resume (the music pauses too)", ViewerKey::Pause},
    {".", "one frame forward while paused", ViewerKey::Step},
    {",", "one frame back while paused", ViewerKey::StepBack},
    {"PageDown", "to the start of the next scene", ViewerKey::NextScene},
    {"PageUp", "to this scene's start (within 1 s of it: the one before)",
     ViewerKey::PreviousScene},
    {"Right, Left", "10 seconds (700 frames) forward, back", ViewerKey::Forward, ViewerKey::Back},
    {"Home", "from the start again, with the same seed", ViewerKey::Restart},
    {"F12", "screenshot: intro-NNNN.png in the current directory", ViewerKey::Screenshot},
    {"[, ]", "half and twice the speed (1/8 to 4), pitch kept", ViewerKey::Slower, ViewerKey::Faster},
    {"+, -, M", "volume up, down, mute and unmute", ViewerKey::VolumeUp, ViewerKey::VolumeDown,
     ViewerKey::Mute},
    {"I", "information panel: on, with the pattern, off", ViewerKey::Info},
    {"Q", "quit now (the closing lines are printed)", ViewerKey::Quit},
    {"C", "the picture's look: sharp, crt, auto", ViewerKey::Look},
    {"H, F1", "these keys over the picture, on and off", ViewerKey::Help},
    {"F11, Alt+Enter", "fullscreen on and off"},
    {"ESC (hold)", "cut the title, the 3D scenes and the tunnel short"},
};

inline constexpr std::span<const WindowKey> WindowKeys() { return kWindowKeys; }

}  // namespace intro
