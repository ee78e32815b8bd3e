// options.h -- the command line. With no options the show is the original one.
// Every option is one entry of a table (OptionTable): its name, what value it
// takes, its lines of --help, the runs that take it and how it is read. The
// help, the checks of which options go with --record and --video, and the
// tests that hold the manual page to the same list all read that table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_of_day.h"
#include "main/record_main.h"
#include "music/mixer.h"
#include "platform/refresh.h"
#include "platform/sdl_window.h"
#include "show/show_time.h"
#include "show/viewer.h"

namespace intro {

struct Options {
  bool help = false;
  bool version = false;
  // Every run:
  std::optional<TimeOfDay> seed;
  std::optional<std::string> module;  // --module FILE; unset: brutku.s3m, looked for
  Mixer mixer;  // --mixing, --stereo-separation; the library's defaults unless given
  // Live play in a window:
  bool fullscreen = false;
  bool sound = true;
  std::optional<double> fps;  // --fps N: presents per second, 0 unpaced
  std::optional<ScaleMode> scale;           // --scale sharp|integer; unset: sharp
  std::optional<WindowRenderer> renderer;   // --renderer gpu|cpu; unset: chosen for the display
  std::optional<ShowPoint> start_at;        // --start-at T|scene; unset: from the start
  bool loop = false;                        // --loop
  int volume = 100;                         // --volume N, 0 to 100
  bool info = false;                        // --info: the information panel open
  bool paused = false;                      // --paused: paused at the start point
  double speed = 1;                         // --speed X: the show's speed, 1/8 to 4
  int display_rate = 0;  // --display-rate HZ|vrr: hertz or kVariableRefresh; 0: the display's own
  std::optional<Look> look;                 // --look sharp|crt|auto; unset: sharp (with a recording: record.look)
  // Recording: --record DIR, --video FILE, --fps as the output's exact rate
  // (70 by default), --from, --to. The seed and the module are the caller's
  // to copy in.
  RecordOptions record;

  bool recording() const { return record.dir || record.video; }
};

// The runs an option is for, as bits: live play in a window, --record DIR,
// --video FILE. A recording can be both; an option goes with it when it is
// for either.
enum OptionRuns : unsigned {
  kLive = 1,
  kRecord = 2,
  kVideo = 4,
  kRecording = kRecord | kVideo,
  kEveryRun = kLive | kRecording,
};

// An option's value as the table's reader sees it.
struct OptionValue {
  std::string_view name;   // the option, "--scale"
  const std::string& text; // its value ("" for an option that takes none)
  bool recording;          // whether --record or --video is given too
  std::string& error;
  // false, after error = "NAME takes WHAT, not 'TEXT'".
  bool Refuse(std::string_view what) const;
  // false, after error = "NAME needs WHAT" (an empty value).
  bool Needs(std::string_view what) const;
};

struct OptionEntry {
  std::string_view name;        // "--scale"
  std::string_view alias = {};  // another spelling ("-h"), not listed in --help
  std::string_view value = {};  // what follows it, as --help names it ("MODE"); empty: nothing
  unsigned runs = kEveryRun;    // the runs that take it (OptionRuns)
  unsigned makes = 0;           // the run it asks for: kRecord, kVideo; 0 for the rest
  // Its lines in --help, '\n' between them; empty: told in the entry before,
  // whose name line lists this one too ("--from T, --to T").
  std::string_view help = {};
  // Stores the value in options; false, with the message in value.error,
  // for a value it does not take.
  bool (*read)(Options& options, const OptionValue& value) = nullptr;
};

// Every option, in the order --help lists them.
std::span<const OptionEntry> OptionTable();

// Parses argv[1..]; on a bad option returns nullopt and sets error. Errors,
// the first one found: an unknown option or a missing value (in the order
// given); then the first option given that the run does not take; then a
// value an option does not take (in the order given); then --from not before
// --to. The last of a repeated option counts.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// What the options ask of the viewer, for a song from module_path (the
// panel names its file) and F12's pictures going to screenshots.
ViewerSettings ViewerSettingsOf(const Options& options, const std::string& module_path,
                                Screenshots* screenshots);
// "HH:MM:SS.hh", each field in range (hours 0-23, minutes and seconds 0-59).
std::optional<TimeOfDay> ParseSeed(const std::string& text);

// The text of --help.
std::string Usage();

}  // namespace intro
