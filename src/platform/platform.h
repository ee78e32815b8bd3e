// platform.h -- the whole boundary between the show and the machine it runs on:
// the display (mode, palette, presenting the Screen), the retrace, the ESC key
// and the time of day. The window implementation is sdl_platform.cpp; the
// headless one (tests) is headless_platform.cpp; the recorder is record_platform.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace intro {

constexpr std::size_t kScreenBytes = 64000;

// What produced a presented frame. Every completed write to the Screen in the
// graphics mode is one presented frame with one of these labels.
enum class FrameSource : std::uint8_t {
  Mode,               // SetVideoMode(0x13): the Screen reads all zero
  Clear,              // ClearPage of the Screen
  Title,              // CopyPage into the Screen, title sequence
  TransitionStripes,  // first pass of a screen transition
  TransitionBlur,     // second pass of a screen transition
  Object,             // warped ring scene
  Landscape,          // landscape and ring scene
  Tunnel,             // tunnel finale
};

// "mode", "clear", "title", "transition-stripes", ...
const char* FrameSourceName(FrameSource source);

// A 6-bit DAC component as an 8-bit one: (c * 255 + 31) / 63, so 0 -> 0,
// 63 -> 255, and the middle rounds to nearest.
constexpr std::uint8_t ExpandDacComponent(std::uint8_t c) {
  return static_cast<std::uint8_t>((c * 255 + 31) / 63);
}

struct TimeOfDay {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// The local clock now, as DOS tells it: a leap second reads as 59.
TimeOfDay LocalTimeOfDay();

class Platform {
 public:
  virtual ~Platform() = default;

  // 0x13 enters the 320 x 200 256-colour mode (a window opens); 0x03 goes back
  // to text mode (the window closes). The caller has zeroed the Screen and
  // presents the mode frame itself.
  virtual void SetVideoMode(int mode) = 0;

  // One palette entry; components are 6-bit (0 to 63).
  virtual void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) = 0;

  // Makes the 64000 palette indices of the Screen visible. Paces: at most one
  // frame per refresh tick, unless WaitRetrace has just waited for that tick.
  virtual void Present(std::span<const std::uint8_t, kScreenBytes> screen,
                       FrameSource source) = 0;

  // Waits for the next refresh tick; the present that follows does not wait again.
  virtual void WaitRetrace() = 0;

  // True while ESC is the most recent key event and still held.
  virtual bool EscapePressed() = 0;

  // True once the user has closed the window or a signal asked us to stop.
  virtual bool QuitRequested() = 0;

  // The local clock, read once to seed NextRandom.
  virtual TimeOfDay GetTimeOfDay() = 0;
};

}  // namespace intro
