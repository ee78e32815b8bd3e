/*
 * Carries what the show draws to the platform. Every way of showing a picture ends in
 * PresentScreen, which counts the frame, notes its scene, lets the viewer hold it back and ends
 * the show by an exception when asked to stop. Screen and dac in the shared State are what gets
 * shown, so they must be complete before that call.
 */
#include "show/present.h"

#include "gfx/page.h"
#include "gfx/stripes.h"
#include "show/state.h"
#include "show/viewer.h"

namespace intro {

ShowScene FrameScene(FrameSource source, MusicInfo latest_info) {
  switch (source) {
    case FrameSource::Title: return ShowScene::Title;
    case FrameSource::Object: return ShowScene::Ring;
    case FrameSource::Landscape: return ShowScene::Landscape;
    case FrameSource::Tunnel:
      // The plasma has no source of its own; it is told apart by the order last stored, with the
      // same limit of 15 as in TunnelFrame.
      return latest_info.position >= 15 ? ShowScene::Plasma : ShowScene::Tunnel;
    default: return ShowScene::None;
  }
}

void SetVideoMode(State& s, int mode) {
  if (mode == 0x13) {
    s.Screen.fill(0);  // setting a mode clears the display memory
    s.dac = DacPalette{};  // and the DAC reads black until it is loaded
    s.platform->SetVideoMode(mode);
    s.graphics_mode = true;
    PresentScreen(s, FrameSource::Mode);
  } else {
    // From here ClearScreen still clears the page but presents nothing.
    s.graphics_mode = false;
    s.platform->SetVideoMode(mode);
  }
}

void SetPaletteRamp(State& s) {
  // Changes only the stored palette; the platform gets it with the next present.
  const DacPalette ramp = RampPalette();
  for (std::size_t i = 0; i < ramp.size(); ++i)
    SetPaletteEntry(s.dac, static_cast<std::uint8_t>(i), ramp[i][0], ramp[i][1], ramp[i][2]);
}

void ClearScreen(State& s) {
  ClearPage(s.Screen);
  if (s.graphics_mode) PresentScreen(s, FrameSource::Clear);
}

void PresentPage(State& s, std::span<const std::uint8_t> page, FrameSource source) {
  CopyPage(page, s.Screen);
  PresentScreen(s, source);
}

void PresentScreen(State& s, FrameSource source) {
  const ShowScene scene = FrameScene(source, s.latest_info);
  // Scenes are compared by their order in the enum: s.scene keeps the highest reached, so each
  // begins at most once.
  const bool begins = scene > s.scene;
  if (begins) s.scene = scene;
  ++s.presented;
  s.frame_scene = scene;
  const bool seen = !s.viewer || s.viewer->BeforePresent(s, begins ? scene : ShowScene::None);
  bool go_on = true;
  // A frame held back is still counted above, but neither the platform nor the callback gets it.
  if (seen) {
    s.platform->Present(s.Screen, s.dac, source);
    if (s.after_present)
      go_on = s.after_present(PresentedFrame{s.Screen, s.dac, source, begins ? scene : ShowScene::None});
  }
  if (s.viewer) s.viewer->AfterPresent(s);
  if (!go_on || s.platform->QuitRequested()) throw ShowInterrupted{};
}

void WaitRetrace(State& s) {
  // Unseen frames don't wait.
  if (!(s.viewer && s.viewer->unseen())) s.platform->WaitRetrace();
}

bool EscapePressed(State& s) {
  // At a speed other than 1 the show plays the index's run, which ESC did
  // not cut short.
  if (s.viewer && (s.viewer->unseen() || s.viewer->speed() != 1)) return false;
  return s.platform->EscapePressed();
}

void ScreenTransition(State& s) {
  // Each transition adds two to s.presented.
  DrawStripes(s.Screen, 10, StripeRule::Offset, StripeMode::Store, 0, s.RandomState);
  PresentScreen(s, FrameSource::TransitionStripes);
  BlurPage(s.Screen, 320, 63679);
  PresentScreen(s, FrameSource::TransitionBlur);
}

}  // namespace intro
