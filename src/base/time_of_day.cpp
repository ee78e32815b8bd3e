/*
 * Takes the local time of day from a single clock reading and formats such a time as fixed-width
 * text.
 */
#include "base/time_of_day.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace intro {

TimeOfDay LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Uses the same reading as the seconds, so the fraction belongs to that second.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TimeOfDay tod;
  tod.hours = static_cast<std::uint8_t>(local.tm_hour);
  tod.minutes = static_cast<std::uint8_t>(local.tm_min);
  tod.seconds = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));  // no leap second in DOS
  // Truncates: 987 ms gives 98, never 100.
  tod.hundredths = static_cast<std::uint8_t>(ms / 10);
  return tod;
}

std::string SeedText(TimeOfDay t) {
  // Even four values of 255 fit: 15 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", unsigned{t.hours}, unsigned{t.minutes},
                unsigned{t.seconds}, unsigned{t.hundredths});
  return text;
}

}  // namespace intro
