// state.h -- everything the show keeps: pages, tables, random states, point
// tables and scene variables (its data), and what joins it to its run (its
// wiring). All zero at start; one object for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "base/screen.h"
#include "gfx/blocktext.h"
#include "gfx/page.h"
#include "gfx/ring.h"
#include "show/present.h"
#include "show/random.h"
#include "show/show_time.h"
#include "show/tables.h"
#include "music/music.h"
#include "platform/platform.h"

namespace intro {

class Viewer;

// What the show changes as it runs, besides its pages: all that a snapshot
// (show/seek.h) keeps of a State, copied as one.
struct StateData {
  bool graphics_mode = false;  // between SetVideoMode(0x13) and (0x03)
  DacPalette dac{};            // the palette as the show loaded it: presented with every frame
  ShowScene scene = ShowScene::None;  // the latest scene begun (by its first frame)
  MusicInfo latest_info;              // the latest answer of GetMusicInfo
  // What a viewer's panel tells of the frame on screen: the presents of this
  // run so far (seen or not), the scene of the latest (None between scenes),
  // and the step of the sequence under way, begun after `step_began` presents.
  std::int64_t presented = 0;
  ShowScene frame_scene = ShowScene::None;
  SceneStart step{"", -1};
  std::int64_t step_began = 0;

  intro::RandomState RandomState;  // NextRandom
  std::uint32_t LcgState = 0;      // LcgRandom

  PascalString TextString;
  TextCursor cursor;
  PointTables points;

  // Scene variables, 16-bit signed. Two are handed on by the title: the
  // count of its words begun (6 after a complete title) runs on as the
  // tunnel's plasma phase, and its wobble (123 after a complete title) is
  // where the stripe walks of both 3D scenes start.
  std::int16_t WordCount = 0;     // the title's words; then the plasma's phase
  std::int16_t WobbleOffset = 0;  // the title's wobble; then the 3D stripes' start
  std::int16_t TitleCounter = 0;
  std::int16_t SceneDepth = 0;
  std::int16_t FrameCount = 0;
  std::int16_t ScrollRow = 0;
  std::uint8_t AngleOffset = 0;   // tunnel, 8-bit
  std::uint8_t DepthOffset = 0;
};
// Copied by assignment into and out of a snapshot: no field may own
// anything or point into the run.
static_assert(std::is_trivially_copyable_v<StateData>, "a snapshot copies the State's data as it is");

// What joins the show to the run it is part of; never copied into a snapshot.
struct StateWiring {
  Platform* platform = nullptr;
  Music* music = nullptr;
  // Sees every presented frame after the platform; false stops the show there.
  std::function<bool(const PresentedFrame&)> after_present;
  // Told as each step of the sequence begins.
  std::function<void(const SceneStart&)> scene_started;
  // Live play's keys; null when nobody watches (a recording, a test of scenes).
  Viewer* viewer = nullptr;
};

struct State : StateData, StateWiring {
  // Page1: working frame. Page2 (65536 bytes): title output, height field,
  // tunnel texture. Page3: TunnelAngleMap. Page4: TunnelDepthMap.
  // Page5: title text, cloud texture, tunnel background.
  PageBuffer Page1, Page2, Page3, Page4, Page5;
  alignas(kPageAlign) std::array<std::uint8_t, kPageBytes> Screen{};

  Tables tables;  // built at the start-up, then only read
};

// The start-up after the song has started: allocates Page1 to Page5 in order
// (false, with nothing left allocated, when one cannot be had), clears the
// Screen and the pages, and builds the tables into their arrays, Page3 and
// Page4.
bool PrepareState(State& s, const PageAllocator& allocate = DefaultPageAllocator);
// Releases the pages, Page1 to Page5 in order.
void ReleaseState(State& s);

inline MusicInfo GetMusicInfo(State& s) {
  s.latest_info = s.music->GetInfo();
  return s.latest_info;
}
inline void SetMusicPosition(State& s, std::int16_t n) { s.music->SetPosition(n); }

}  // namespace intro
