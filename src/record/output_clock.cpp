/*
 * Converts between output frame numbers, show frames, sound samples and show time by integer
 * arithmetic on the rate's fraction. Products are widened to 128 bits before the single division,
 * so each answer is rounded once, from the exact value, and no error carries from frame to frame.
 */
#include "record/output_clock.h"

#include <algorithm>
#include <numeric>

#include "base/timing.h"

namespace intro {
namespace {

using Wide = __int128;  // products of a frame number, a rate's terms and a rate

// ceil(a / b) for a >= 0, b > 0.
Wide CeilDiv(Wide a, Wide b) { return (a + b - 1) / b; }

}  // namespace

std::optional<FrameRate> ParseFrameRate(std::string_view text) {
  const std::optional<ShowTime> v = ParseDecimal(text);
  // Compared by cross-multiplying, so a value just over 1000 is not rounded into range.
  if (!v || v->num <= 0 || v->num > 1000 * v->den) return {};
  const std::int64_t g = std::gcd(v->num, v->den);
  return FrameRate{v->num / g, v->den / g};
}

std::int64_t OutputClock::ShowFrameOf(std::int64_t k) const {
  const Wide j = Wide{kRecordFps} * k * rate_.den / rate_.num;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(j));
}

bool OutputClock::ReadyAt(std::int64_t k, std::int64_t j) const {
  // Both sides are multiplied by the positive rate terms, which keeps equality exact: a frame due
  // right at the present counts as ready.
  return Wide{kRecordFps} * k * rate_.den <= Wide{j} * rate_.num;
}

std::int64_t OutputClock::SampleAt(std::int64_t k) const {
  // Halves round up (all values are positive): floor(x + 1/2).
  const Wide twice = Wide{2} * kAudioRate * k * rate_.den;
  // For x = 5/2 this is (10 + 2) / 4 = 3.
  return static_cast<std::int64_t>((twice + rate_.num) / (Wide{2} * rate_.num));
}

double OutputClock::Seconds(std::int64_t k) const {
  return static_cast<double>(k * rate_.den) / static_cast<double>(rate_.num);
}

std::int64_t OutputClock::FirstAtOrAfter(ShowTime t) const {
  // k >= t * N = t.num * num / (t.den * den)
  const Wide k = CeilDiv(Wide{t.num} * rate_.num, Wide{t.den} * rate_.den);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(k));
}

std::int64_t OutputClock::OnScreenAt(ShowTime t) const {
  const Wide k = Wide{t.num} * rate_.num / (Wide{t.den} * rate_.den);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(k));
}

std::int64_t OutputClock::LastBefore(ShowTime t) const {
  // Ceiling minus one excludes a frame exactly at t: at 30 fps and t = 1 s this gives 29, where
  // OnScreenAt and FirstAtOrAfter give 30.
  const Wide k = CeilDiv(Wide{t.num} * rate_.num, Wide{t.den} * rate_.den) - 1;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(k));
}

}  // namespace intro
