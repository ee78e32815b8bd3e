// scenes.h -- the effects the sequence plays, one file each. Every scene runs
// on the one State object and returns when its own end condition holds.
#pragma once

#include <cstdint>
#include <span>

#include "base/next_random.h"
#include "show/show_time.h"

namespace intro {

struct State;

// The scenes: the title (title.cpp, five words), the warped ring
// (object.cpp, ends at order 11), the ring over the height field
// (landscape.cpp, ends at order 13) and the tunnel with its plasma
// (tunnel.cpp, ends at order 16), each a frame loop (below); between them
// the textures.
//
// The title's length when ESC does not cut it: five words of 41 frames, and
// the first frame of a sixth.
constexpr int kTitleFrames = 5 * 41 + 1;
void BuildCloudTexture(State& s);  // clouds.cpp: strokes + smoothing into Page5, two transitions
void SquareScatter(State& s, int pass);  // squares.cpp: pass 1 or 2
// 200 squares of 19 x 19 texels, +11 each, into the 256 x 256 texture.
void ScatterBatch(std::span<std::uint8_t> texture, RandomState& random);

// The frame loops of the scenes above in pieces, so that a run can enter a
// loop again between two of its frames (a seek resumes there from a copy of
// the State): Start* is everything before the first frame, *Step one frame
// and the loop's end test (true: the loop goes on), End* what follows the
// loop. The whole scene is Start, Step until false, End. Between two steps
// the State holds all there is of the loop.
void StartTitle(State& s);
bool TitleStep(State& s);
void StartObject(State& s);
bool ObjectStep(State& s);
void EndObject(State& s);
// The landscape starts with StartLandscape (scene_steps.h).
bool LandscapeStep(State& s);
void StartTunnel(State& s);
bool TunnelStep(State& s);

// The same pieces as a table, by scene: title, ring, landscape and tunnel
// (the plasma is drawn by the tunnel's loop, and has none of its own).
struct SceneLoop {
  void (*start)(State&);
  bool (*step)(State&);
  void (*end)(State&);  // may be null
};
const SceneLoop& LoopOf(ShowScene scene);
// One scene whole from its table entry: start, steps until false, end.
void PlayLoop(State& s, ShowScene scene);

}  // namespace intro
