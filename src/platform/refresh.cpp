#include "platform/refresh.h"

#include <cmath>

namespace intro {
namespace {

// Refresh times within a nanosecond of a frame's time count as at it: the
// clocks' own rounding must not move a frame to the next refresh.
constexpr double kSlack = 1e-9;

}  // namespace

double RefreshPicker::NextRefresh(double t) const {
  if (!fixed()) return t;
  const double k = std::ceil((t - origin_) * hz_ - kSlack * hz_);
  return origin_ + k / hz_;
}

double RefreshPicker::RefreshFor(double at, double next) {
  if (!fixed()) return at;
  if (next <= at) {
    const auto k = static_cast<std::int64_t>(std::floor((at - origin_) * hz_ + kSlack * hz_));
    if (k <= last_) return -1;
    last_ = k;
    return at;
  }
  const double r = NextRefresh(at);
  return r < next - kSlack ? r : -1;
}

}  // namespace intro
