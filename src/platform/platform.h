// platform.h -- the whole boundary between the show and the machine it runs on:
// the display (mode, presenting the Screen with its palette), the retrace, the
// ESC key, the viewer's other keys and what it draws over the picture, and the
// time of day. The implementations:
// the desktop window (sdl_platform.cpp), the browser page (web_platform.cpp)
// and, for every run that shows nothing (recordings, the page's ?record,
// tests), the null platform (null_platform.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/screen.h"
#include "base/time_of_day.h"
#include "platform/overlay.h"

namespace intro {

// What a viewer asks of the show in a live window, one key press each.
// The page (web/page/10-page.js, Key) numbers these as they are here; a
// test holds the two equal.
enum class ViewerKey : std::uint8_t {
  Pause,       // Space: pause, or resume
  Step,        // '.': one frame forward while paused
  NextScene,   // PageDown
  Forward,     // Right: 10 s of the song forward
  Back,        // Left: 10 s back
  Restart,     // Home: from the start, same seed
  Screenshot,  // F12
  VolumeUp,    // '+'
  VolumeDown,  // '-'
  Mute,        // 'M': mute and unmute
  Info,        // 'I': the information panel, then with the pattern, then closed
  Quit,        // 'Q': end the show now, as closing the window does
  SeekTo,      // a point of the song picked on a control (Platform::SeekFrame)
  Look,        // 'C': the next look of the picture (sharp, crt, auto)
  Help,        // 'H' or F1: the keys' help over the picture, on and off
  StepBack,    // ',': one frame back while paused
  PreviousScene,  // PageUp: to this scene's first frame, or the one before's
  Slower,      // '[': half the speed (down to 1/8)
  Faster,      // ']': twice the speed (up to 4)
};
// The last of the keys: a platform takes key numbers up to it.
inline constexpr ViewerKey kLastViewerKey = ViewerKey::Faster;

class Platform {
 public:
  virtual ~Platform() = default;

  // 0x13 enters the 320 x 200 256-colour mode (a window opens); 0x03 goes back
  // to text mode (the window closes). The caller has zeroed the Screen and
  // presents the mode frame itself.
  virtual void SetVideoMode(int mode) = 0;

  // Makes the 64000 palette indices of the Screen visible through the
  // palette the show holds for them. Paces: at most one frame per refresh
  // tick, unless WaitRetrace has just waited for that tick.
  virtual void Present(std::span<const std::uint8_t, kScreenBytes> screen,
                       const DacPalette& palette, FrameSource source) = 0;

  // Waits for the next refresh tick; the present that follows does not wait again.
  virtual void WaitRetrace() = 0;

  // True while ESC is the most recent key event and still held.
  virtual bool EscapePressed() = 0;

  // True once the user has closed the window or a signal asked us to stop.
  virtual bool QuitRequested() = 0;

  // The local clock, read to seed NextRandom.
  virtual TimeOfDay GetTimeOfDay() = 0;

  // The oldest viewer key not yet taken, into key; false when none waits.
  // Keys come in the order they were pressed; holding one does not repeat it.
  virtual bool NextViewerKey(ViewerKey& key) {
    (void)key;
    return false;
  }
  // The song frame (kAudioRate frames from the start of the song) that the
  // SeekTo key just taken goes to.
  virtual std::int64_t SeekFrame() { return 0; }
  // While the show is paused: one refresh tick in which the window stays
  // alive (its events are read, the held screen is drawn again for its
  // current size). Not a presented frame.
  virtual void Idle(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette) {
    (void)screen;
    (void)palette;
  }
  // The presents are paced at `factor` times the rate they were paced at
  // (the viewer's speed: 1/8 to 4); 1 is the rate given at the start.
  virtual void SetPaceFactor(double factor) { (void)factor; }
  // The window's title says whether the show is paused.
  virtual void ShowPaused(bool paused) { (void)paused; }
  // Who draws over the picture (overlay.h), asked at every frame drawn
  // (presents and Idle); null: nobody. The source outlives its setting.
  virtual void SetOverlaySource(OverlaySource* source) { (void)source; }
  // The Look key: the picture's next look; its name ("crt"), or null where
  // the platform has only one.
  virtual const char* CycleLook() { return nullptr; }
  // The look as the panel names it ("crt", "auto (sharp)"); empty where the
  // platform has only one.
  virtual std::string LookText() { return {}; }
};

}  // namespace intro
