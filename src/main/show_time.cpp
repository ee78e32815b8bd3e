/*
 * Turns command-line text into points of the show. ParseShowPoint tries the text as a scene name
 * first and as a time second; ParseShowTime gives the digits on each side of a colon to
 * ParseDecimal. Text that does not match as a whole yields an empty optional, and no state is kept
 * between calls.
 */
#include "main/show_time.h"

#include <array>
#include <cmath>

namespace intro {
namespace {

// Indexed by the ShowScene value, so the order must follow the enum.
constexpr std::array<std::string_view, 6> kSceneNames = {"",       "title",  "ring",
                                                         "landscape", "tunnel", "plasma"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, then optionally '.' and at least one digit: the whole of text.
std::optional<double> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  double whole = 0;
  while (i < text.size() && IsDigit(text[i])) whole = whole * 10 + (text[i++] - '0');
  if (i == 0) return {};
  if (i == text.size()) return whole;
  if (text[i] != '.' || i + 1 == text.size()) return {};
  double fraction = 0, scale = 1;
  for (++i; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return {};
    fraction = fraction * 10 + (text[i] - '0');
    scale *= 10;
  }
  // For "12.25", whole is 12, fraction 25 and scale 100, which gives 12 + 25 / 100.
  return whole + fraction / scale;
}

}  // namespace

const char* ShowSceneName(ShowScene scene) {
  const auto i = static_cast<std::size_t>(scene);
  return i < kSceneNames.size() ? kSceneNames[i].data() : "";
}

std::optional<ShowScene> ParseShowScene(std::string_view name) {
  for (std::size_t i = 1; i < kSceneNames.size(); ++i)
    if (name == kSceneNames[i]) return static_cast<ShowScene>(i);
  return {};
}

std::optional<double> ParseShowTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  std::optional<double> seconds;
  if (colon == std::string_view::npos) {
    seconds = ParseDecimal(text);
  } else {
    const std::string_view minutes = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);
    // The length is tested before rest[0] and rest[1] are read; "1:5" and "1:055" both fail here.
    if (minutes.empty() || rest.size() < 2 || !IsDigit(rest[0]) || !IsDigit(rest[1]) ||
        (rest.size() > 2 && rest[2] != '.'))
      return {};
    for (char c : minutes)
      if (!IsDigit(c)) return {};
    const std::optional<double> m = ParseDecimal(minutes);
    const std::optional<double> s = ParseDecimal(rest);
    if (!m || !s || *s >= 60) return {};
    // "1:05.25" gives 1 * 60 + 5.25 = 65.25.
    seconds = *m * 60 + *s;
  }
  // A long enough run of digits overflows the double to infinity, which is refused here.
  if (!seconds || !std::isfinite(*seconds)) return {};
  return seconds;
}

std::optional<ShowPoint> ParseShowPoint(std::string_view text) {
  if (const std::optional<ShowScene> scene = ParseShowScene(text)) return ShowPoint{*scene, 0};
  if (const std::optional<double> seconds = ParseShowTime(text)) return ShowPoint{ShowScene::None, *seconds};
  return {};
}

}  // namespace intro
