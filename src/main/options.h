// options.h -- the command line. With no options the show is the original one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time_of_day.h"
#include "record/output_clock.h"
#include "show/show_time.h"
#include "platform/sdl_window.h"

namespace intro {

struct Options {
  bool help = false;
  bool version = false;
  bool fullscreen = false;
  bool sound = true;
  std::optional<double> fps;  // --fps N: presents per second, 0 unpaced
  std::optional<TimeOfDay> seed;
  std::optional<std::string> module;  // --module FILE; unset: brutku.s3m, looked for
  std::optional<std::string> record_dir;
  // Recording (--record or --video) only:
  std::optional<std::string> video;  // --video FILE
  FrameRate record_fps;               // --fps as an exact output rate; 70 by default
  std::optional<ShowTime> from, to;   // --from T, --to T given as times
  std::optional<ShowScene> from_scene, to_scene;  // ... or as scenes
  std::string from_text, to_text;     // as given, for messages
  std::optional<ScaleMode> scale;           // --scale sharp|integer; unset: sharp
  std::optional<WindowRenderer> renderer;   // --renderer gpu|cpu; unset: chosen for the display
  std::optional<ShowPoint> start_at;        // --start-at T|scene; unset: from the start
  bool loop = false;                        // --loop
  int volume = 100;                         // --volume N, 0 to 100
};

// Parses argv[1..]; on a bad option returns nullopt and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
// "HH:MM:SS.hh", each field in range (hours 0-23, minutes and seconds 0-59).
std::optional<TimeOfDay> ParseSeed(const std::string& text);

// The text of --help.
std::string Usage();

}  // namespace intro
