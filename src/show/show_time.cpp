/*
 * Parses and prints points of the show without rounding what the user typed. A time stays an
 * integer fraction from ParseDecimal through ParseShowTime to Earlier and FrameOnScreenAt;
 * floating point enters only for messages. ParseShowPoint tries scene names, then times, and
 * failed parses come back as nullopt. The digit limits in the parsers are what keep the later
 * integer arithmetic in range.
 */
#include "show/show_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace intro {
namespace {

// Indexed by ShowScene's value, so the order must follow the enum, with None first.
constexpr std::array<std::string_view, kShowScenes.size() + 1> kSceneNames = {
    "", "title", "ring", "landscape", "tunnel", "plasma"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Up to max_digits decimal digits, at least one; value in v.
bool Digits(std::string_view text, std::size_t max_digits, std::int64_t& v) {
  // The length cap also rules out overflow in v. On failure v may hold a partial value, which
  // callers must drop.
  if (text.empty() || text.size() > max_digits) return false;
  v = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<ShowTime> ParseDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::int64_t w = 0;
  // An empty whole part leaves w at 0, so ".5" gives 5/10; "12." fails below, as the fraction
  // needs a digit.
  if (!whole.empty() && !Digits(whole, 9, w)) return {};
  if (point == std::string_view::npos) {
    if (whole.empty()) return {};
    return ShowTime{w, 1};
  }
  const std::string_view fraction = text.substr(point + 1);
  std::int64_t f = 0;
  if (!Digits(fraction, 6, f)) return {};
  std::int64_t den = 1;
  for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
  // Not reduced: "12.50" gives 1250/100.
  return ShowTime{w * den + f, den};
}

std::optional<ShowTime> ParseShowTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return ParseDecimal(text);
  std::int64_t minutes = 0;
  if (!Digits(text.substr(0, colon), 6, minutes)) return {};
  const std::string_view rest = text.substr(colon + 1);
  // Exactly two digits of seconds, then nothing or a fraction.
  if (rest.size() < 2 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || rest[0] > '5') return {};
  if (rest.size() > 2 && rest[2] != '.') return {};
  const std::optional<ShowTime> seconds = ParseDecimal(rest);
  if (!seconds) return {};
  // "1:02.25" has seconds 225/100, so the sum is 1 * 60 * 100 + 225 = 6225 over 100.
  return ShowTime{minutes * 60 * seconds->den + seconds->num, seconds->den};
}

bool Earlier(ShowTime a, ShowTime b) {
  // Numerators below 10^16 and denominators up to 10^6: the products fit.
  return static_cast<__int128>(a.num) * b.den < static_cast<__int128>(b.num) * a.den;
}

// Integer division floors here, as num is never negative: 12.5 s is 70 * 125 / 10 = 875, and 0 s
// is raised to 1.
std::int64_t FrameOnScreenAt(ShowTime t) {
  // num below 10^16: 70 num fits.
  return std::max<std::int64_t>(1, 70 * t.num / t.den);
}

std::string FormatShowTime(double seconds) {
  // Written as a negation so that NaN becomes 0 too.
  if (!(seconds > 0)) seconds = 0;
  // Rounded to the millisecond first, so that 59.9996 s reads 1:00.000.
  const long long ms = std::llround(seconds * 1000.0);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
  return text;
}

std::string StartPastTheEnd(std::string_view option, const ShowPoint& point, double end_seconds) {
  std::string said(option);
  said += ' ';
  // A point built without command-line text is named from its scene or time instead.
  if (!point.text.empty())
    said += point.text;
  else
    said += point.is_scene() ? ShowSceneName(point.scene) : FormatShowTime(point.seconds());
  if (point.is_scene()) return said + ": that scene never began; the show ended at " + FormatShowTime(end_seconds);
  return said + " is past the show's end at " + FormatShowTime(end_seconds);
}

const char* ShowSceneName(ShowScene scene) {
  const auto i = static_cast<std::size_t>(scene);
  // data() may serve as a C string because each view covers a whole literal. A value outside the
  // enum gives the empty name.
  return i < kSceneNames.size() ? kSceneNames[i].data() : "";
}

std::optional<ShowScene> ParseShowScene(std::string_view name) {
  // Starts at 1, so no text parses to None.
  for (std::size_t i = 1; i < kSceneNames.size(); ++i)
    if (name == kSceneNames[i]) return static_cast<ShowScene>(i);
  return {};
}

std::optional<ShowPoint> ParseShowPoint(std::string_view text) {
  if (const std::optional<ShowScene> scene = ParseShowScene(text))
    return ShowPoint{*scene, {}, std::string(text)};
  if (const std::optional<ShowTime> time = ParseShowTime(text))
    return ShowPoint{ShowScene::None, *time, std::string(text)};
  return {};
}

// Test has_value() before the answer: an optional holding false, as for equal points, is itself
// true in a condition.
std::optional<bool> Before(const ShowPoint& a, const ShowPoint& b) {
  if (a.is_scene() != b.is_scene()) return {};
  return a.is_scene() ? a.scene < b.scene : Earlier(a.time, b.time);
}

}  // namespace intro
