// time_of_day.h -- the time of day as DOS reports it, which seeds NextRandom.
#pragma once

#include <cstdint>
#include <string>

namespace intro {

struct TimeOfDay {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// The local clock now, as DOS tells it: a leap second reads as 59.
TimeOfDay LocalTimeOfDay();

// As --seed takes it and the show tells it: HH:MM:SS.hh.
std::string SeedText(TimeOfDay t);

}  // namespace intro
