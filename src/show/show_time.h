// show_time.h -- points of the show as the command line gives them: a time
// of the song in seconds ("12.5", "62") or minutes and seconds ("1:02.25",
// "0:05"), read exactly as the decimal fraction they are written as, or the
// name of a scene.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace intro {

// num / den seconds exactly; num >= 0, den > 0 (a power of ten as parsed).
struct ShowTime {
  std::int64_t num = 0;
  std::int64_t den = 1;
  double seconds() const { return static_cast<double>(num) / static_cast<double>(den); }
};

// Decimal digits with an optional fraction of 1 to 6 digits: "12", "12.5",
// "0.25", ".5". At most 9 digits before the point. nullopt for anything else
// (signs, exponents, spaces, empty text).
std::optional<ShowTime> ParseDecimal(std::string_view text);

// ParseDecimal's seconds, or M:SS with an optional fraction of SS: minutes of
// 1 to 6 digits, seconds of exactly two digits below 60 ("1:02.25" is 62.25 s).
std::optional<ShowTime> ParseShowTime(std::string_view text);

// "M:SS.sss" for messages: whole minutes, then seconds with three decimals
// ("1:02.329"); negative input counts as 0.
std::string FormatShowTime(double seconds);

// a < b, compared exactly.
bool Earlier(ShowTime a, ShowTime b);

// The frame of the show on screen at time t, counted from 1 as a
// recording's timeline counts them (frame n is presented at n / 70 s):
// max(1, floor(70 t)), in integers; a time of h hundredths is frame
// max(1, floor(7 h / 10)).
std::int64_t FrameOnScreenAt(ShowTime t);

// The scenes a viewer can go to, in the order they play. A scene starts at
// its first frame: the title's first frame, the warped ring's first frame,
// the landscape's first frame, the tunnel's first frame, and the first
// tunnel frame drawn over the plasma (order position 15 or above).
enum class ShowScene : int { None = 0, Title, Ring, Landscape, Tunnel, Plasma };
// The scenes in the order the show plays them.
constexpr std::array<ShowScene, 5> kShowScenes = {ShowScene::Title, ShowScene::Ring, ShowScene::Landscape,
                                                  ShowScene::Tunnel, ShowScene::Plasma};

// A value for each scene, and one for None, indexed by the scene.
template <typename T>
struct PerScene {
  std::array<T, kShowScenes.size() + 1> values{};
  T& operator[](ShowScene scene) { return values[static_cast<std::size_t>(scene)]; }
  const T& operator[](ShowScene scene) const { return values[static_cast<std::size_t>(scene)]; }
};

// "title", "ring", "landscape", "tunnel", "plasma"; "" for None.
const char* ShowSceneName(ShowScene scene);
std::optional<ShowScene> ParseShowScene(std::string_view name);

// A point of the show: a scene, or a time (ParseShowTime).
struct ShowPoint {
  ShowScene scene = ShowScene::None;  // None: `time` counts
  ShowTime time = {};
  std::string text = {};  // as the command line gave it, for messages; may be empty
  bool is_scene() const { return scene != ShowScene::None; }
  double seconds() const { return time.seconds(); }
};
std::optional<ShowPoint> ParseShowPoint(std::string_view text);

// Why a start at `point` showed nothing, the show having ended after
// `end_seconds` of its time: "--start-at 99:00 is past the show's end at
// 1:02.757", or for a scene "--start-at plasma: that scene never began; the
// show ended at 1:02.757". `option` names the start as the user gave it
// ("--start-at", or the page's "?start-at").
std::string StartPastTheEnd(std::string_view option, const ShowPoint& point, double end_seconds);

// Whether a comes before b when both are times (exactly) or both scenes (in
// the order they play); nullopt for a time and a scene, whose order only the
// show itself tells.
std::optional<bool> Before(const ShowPoint& a, const ShowPoint& b);

}  // namespace intro
