/*
 * Looks up a scene's loop functions in a constant table and runs them to completion on the shared
 * State.
 */
#include "scenes/scenes.h"

#include <cassert>

#include "scenes/scene_steps.h"

namespace intro {
namespace {

// Rows are picked by ShowScene value, so their order matters; the all-null rows fail PlayLoop's
// assert.
constexpr PerScene<SceneLoop> kLoops = {{{
    {nullptr, nullptr, nullptr},                // None
    {StartTitle, TitleStep, nullptr},           // Title
    {StartObject, ObjectStep, EndObject},       // Ring
    {StartLandscape, LandscapeStep, nullptr},   // Landscape
    {StartTunnel, TunnelStep, nullptr},         // Tunnel
    {nullptr, nullptr, nullptr},                // Plasma: the tunnel's
}}};

}  // namespace

const SceneLoop& LoopOf(ShowScene scene) { return kLoops[scene]; }

void PlayLoop(State& s, ShowScene scene) {
  const SceneLoop& loop = LoopOf(scene);
  assert(loop.start && loop.step);
  loop.start(s);
  // The step does all the work, so at least one runs.
  while (loop.step(s)) {
  }
  if (loop.end) loop.end(s);
}

}  // namespace intro
