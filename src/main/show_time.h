// show_time.h -- points of the show's time as a viewer names them on the
// command line: a time of the song in seconds ("12.5") or minutes and
// seconds ("1:05.25", seconds below 60), or the name of a scene.
#pragma once

#include <optional>
#include <string_view>

namespace intro {

// The scenes a viewer can go to, in the order they play. A scene starts at
// its first frame: the title's first frame, the warped ring's first frame,
// the landscape's first frame, the tunnel's first frame, and the first
// tunnel frame drawn over the plasma (order position 15 or above).
enum class ShowScene : int { None = 0, Title, Ring, Landscape, Tunnel, Plasma };

// "title", "ring", "landscape", "tunnel", "plasma"; "" for None.
const char* ShowSceneName(ShowScene scene);
std::optional<ShowScene> ParseShowScene(std::string_view name);

// Seconds (digits with an optional fraction: "12", "12.5") or M:SS[.ss]
// (any number of minute digits, exactly two second digits below 60, an
// optional fraction). Non-negative; nothing else is accepted (no sign, no
// exponent, no spaces).
std::optional<double> ParseShowTime(std::string_view text);

// Where --start-at points: a scene, or a time in seconds.
struct ShowPoint {
  ShowScene scene = ShowScene::None;  // None: `seconds` counts
  double seconds = 0;
};
std::optional<ShowPoint> ParseShowPoint(std::string_view text);

}  // namespace intro
