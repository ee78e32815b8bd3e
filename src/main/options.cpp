/*
 * Turns the argument list into an Options value, or into one error message and no options.
 * ParseOptions looks each argument up in kTable and collects the runs that the options ask for,
 * then checks every option given against those runs, and only then calls the readers that store
 * the values. That order matters, because a reader may need to know whether the run is a
 * recording, which an option further along can decide. Conflicts between two options are checked
 * last, when all values are stored. Usage builds the help from the same table, and
 * ViewerSettingsOf copies the viewer's share of the result.
 */
#include "main/options.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/timing.h"
#include "platform/window_keys.h"
#include "record/output_clock.h"
#include "record/video_writer.h"
#include "show/frame_info.h"
#include "show/show_time.h"
#include "show/viewer.h"

namespace intro {

// The help text spells the default out as a literal, so the build stops here if the constant
// changes and the text does not.
static_assert(kDefaultCrf == 13, "--crf's help names the default CRF");
namespace {

// Whether two paths name the same place, as far as their words tell (the
// files need not exist): "./out/x/" and "out/../out/x" do.
bool SamePlace(const std::string& a, const std::string& b) {
  // Brings a path to one comparable form: absolute, without "." and "..", and without a closing
  // slash. If the current directory cannot be read, the path is compared as it was written.
  const auto place = [](const std::string& p) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(p, ec);
    if (ec) full = p;
    // This works on the words alone and follows no symbolic links, so two names that meet only
    // through a link still count as different.
    full = full.lexically_normal();
    // A path ending in a slash has an empty file name, and its parent is the same path without the
    // slash: "/a/out/x/" becomes "/a/out/x".
    return full.has_filename() ? full : full.parent_path();
  };
  return place(a) == place(b);
}

// A whole number up to max, written as plain digits ("007" is 7).
std::optional<int> ParseWhole(std::string_view text, int max) {
  // ParseDecimal yields a fraction, so a whole number is one over 1. The limit is compared before
  // the cast, which keeps the result within int.
  const std::optional<ShowTime> n = ParseDecimal(text);
  if (!n || n->den != 1 || n->num > max) return {};
  return static_cast<int>(n->num);
}

// A speed from 1/8 to 4: a decimal, or a fraction of two whole numbers.
std::optional<double> ParseSpeed(std::string_view text) {
  // Only den starts with a value, 1/1, so that a plain decimal goes through the same division as a
  // fraction.
  std::optional<ShowTime> num, den = ShowTime{1, 1};
  // The split is at the first slash; whatever follows it, a second slash included, is left for
  // ParseDecimal to judge.
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    num = ParseDecimal(text.substr(0, slash));
    den = ParseDecimal(text.substr(slash + 1));
  } else {
    num = ParseDecimal(text);
  }
  // A zero after the slash, as in "1/0", is refused here, before it can become a divisor.
  if (!num || !den || den->num == 0) return {};
  // Each side is a fraction itself, so decimals work on both: "1/2" is (1/1) / (2/1) = 0.5, and
  // "1.5/2" is 0.75.
  const double x = (static_cast<double>(num->num) / static_cast<double>(num->den)) /
                   (static_cast<double>(den->num) / static_cast<double>(den->den));
  // Written as a negated range test so that a NaN, for which both comparisons are false, would be
  // refused too. Both ends of the range are allowed.
  if (!(x >= kMinSpeed && x <= kMaxSpeed)) return {};
  return x;
}

// Shared by --from and --to, which differ only in the field they fill. Whether --from lies before
// --to cannot be told here, since the other may not be read yet; ParseOptions checks it
// afterwards.
bool ReadFromOrTo(std::optional<ShowPoint>& point, const OptionValue& v) {
  point = ParseShowPoint(v.text);
  if (!point)
    return v.Refuse("a time in the show, seconds (12.5) or M:SS.ss (1:02.25), or a scene (title,"
                    " ring, landscape, tunnel, plasma)");
  return true;
}

// The help's RATE is kVgaRefreshHz.
constexpr std::array kTable = {
    OptionEntry{
        .name = "--fullscreen",
        .runs = kLive,
        .help = "start in fullscreen (F11 or Alt+Enter toggles)",
        .read = [](Options& o, const OptionValue&) { return o.fullscreen = true; },
    },
    OptionEntry{
        .name = "--scale",
        .value = "MODE",
        .runs = kLive,
        .help = "sharp: the 4:3 picture as large as fits (default);\n"
                "integer: whole multiples only, each pixel n x n\n"
                "(4:3 not kept), black borders",
        .read = [](Options& o, const OptionValue& v) {
          // The field is set only when the option is given; otherwise main leaves the default in
          // SdlOptions alone.
          if (v.text == "sharp") o.scale = ScaleMode::Sharp;
          else if (v.text == "integer") o.scale = ScaleMode::Integer;
          else return v.Refuse("sharp or integer");
          return true;
        },
    },
    OptionEntry{
        .name = "--renderer",
        .value = "R",
        .runs = kLive,
        .help = "gpu or cpu: who scales the picture (default: cpu where\n"
                "rendering would be in software, such as Xvfb; else gpu)",
        .read = [](Options& o, const OptionValue& v) {
          // As with --scale, an unset renderer means that main passes no choice on to the
          // platform.
          if (v.text == "gpu") o.renderer = WindowRenderer::Gpu;
          else if (v.text == "cpu") o.renderer = WindowRenderer::Cpu;
          else return v.Refuse("gpu or cpu");
          return true;
        },
    },
    OptionEntry{
        .name = "--look",
        .value = "LOOK",
        .help = "the picture's look: sharp (default: crisp pixels), crt\n"
                "(a VGA monitor's 400 beam lines), or auto (crt where\n"
                "the picture is at least 1200 pixels high); C cycles\n"
                "them. With --video: an .mp4's picture",
        .read = [](Options& o, const OptionValue& v) {
          // One option with two destinations: a recording keeps its look in o.record and the
          // window has its own field. The value crt is accepted here even with --record alone;
          // ParseOptions refuses that pair once it knows whether there is a video.
          const std::optional<Look> look = ParseLook(v.text);
          if (!look) return v.Refuse("sharp, crt or auto");
          (v.recording ? o.record.look : o.look) = *look;
          return true;
        },
    },
    OptionEntry{
        .name = "--start-at",
        .value = "WHEN",
        .runs = kLive,
        .help = "start at a time of the song (seconds, or M:SS.ss) or at\n"
                "a scene: title, ring, landscape, tunnel or plasma",
        .read = [](Options& o, const OptionValue& v) {
          // The parse result is stored first and then tested. An empty one makes the reader fail,
          // and ParseOptions then returns no Options at all, so the emptied field is not seen by a
          // caller.
          o.start_at = ParseShowPoint(v.text);
          return o.start_at ? true
                            : v.Refuse("seconds (12.5), M:SS.ss (1:05.25) or a scene (title, ring,"
                                       " landscape, tunnel, plasma)");
        },
    },
    OptionEntry{
        .name = "--loop",
        .runs = kLive,
        .help = "play the show again and again (a new seed each time\n"
                "unless --seed is given) until the window is closed",
        .read = [](Options& o, const OptionValue&) { return o.loop = true; },
    },
    OptionEntry{
        .name = "--volume",
        .value = "N",
        .runs = kLive,
        .help = "sound volume from 0 to 100 (default 100)",
        .read = [](Options& o, const OptionValue& v) {
          // Both 0 and 100 are valid, and a value outside the range is refused, not clamped.
          const std::optional<int> volume = ParseWhole(v.text, 100);
          if (!volume) return v.Refuse("a whole number from 0 to 100");
          o.volume = *volume;
          return true;
        },
    },
    OptionEntry{
        .name = "--info",
        .runs = kLive,
        .help = "open the information panel at the start (I cycles it:\n"
                "the panel, with the song's pattern, closed)",
        .read = [](Options& o, const OptionValue&) { return o.info = true; },
    },
    OptionEntry{
        .name = "--paused",
        .runs = kLive,
        .help = "start paused at the start point (--start-at or the\n"
                "beginning): the picture shown, the song held",
        .read = [](Options& o, const OptionValue&) { return o.paused = true; },
    },
    OptionEntry{
        .name = "--speed",
        .value = "X",
        .runs = kLive,
        .help = "play the show at X times its speed, 1/8 to 4, as a\n"
                "decimal (0.5) or a fraction (1/2): the recording's\n"
                "frames, each 1/X as long; the song's tempo follows,\n"
                "its pitch kept ([ and ] halve and double it)",
        .read = [](Options& o, const OptionValue& v) {
          // The range is checked inside ParseSpeed, so one message covers both malformed text and
          // a speed out of range.
          const std::optional<double> x = ParseSpeed(v.text);
          if (!x) return v.Refuse("a speed from 1/8 to 4, a decimal (0.5) or a fraction (1/2)");
          o.speed = *x;
          return true;
        },
    },
    OptionEntry{
        .name = "--fps",
        .value = "N",
        .help = "live: present at most N frames per second, 0 to 1000\n"
                "(default RATE, the VGA refresh rate); 0 presents\n"
                "each frame as soon as it is drawn. The song keeps its\n"
                "time at any N: only the title and the transitions,\n"
                "which count frames, last longer at a lower N and\n"
                "shorter at a higher one.\n"
                "Recording: N output frames per second (default 70, up\n"
                "to 1000); the show keeps its timing at any N",
        .read = [](Options& o, const OptionValue& v) {
          // The same option has two meanings. A recording needs an exact rate above 0, kept as a
          // FrameRate; live play takes a double, where 0 means unpaced. v.recording is already
          // final here, even if --video comes later on the command line.
          if (v.recording) {
            const std::optional<FrameRate> rate = ParseFrameRate(v.text);
            if (!rate)
              return v.Refuse("a number above 0 and up to 1000, with at most 6 decimals, when recording");
            o.record.fps = *rate;
            return true;
          }
          const std::optional<ShowTime> n = ParseDecimal(v.text);
          // Multiplying out compares the fraction with 1000 without dividing: 1000.5 as 2001/2
          // gives 2001 > 2000 and is refused, while 1000 passes.
          if (!n || n->num > 1000 * n->den)
            return v.Refuse("a number from 0 to 1000, with at most 6 decimals");
          o.fps = static_cast<double>(n->num) / static_cast<double>(n->den);
          return true;
        },
    },
    OptionEntry{
        .name = "--display-rate",
        .value = "HZ",
        .runs = kLive,
        .help = "the display's refresh, 1 to 1000 Hz, or vrr for a\n"
                "variable-rate display (default: as the display tells;\n"
                "each refresh shows the latest frame, the show's clock\n"
                "and the song untouched)",
        .read = [](Options& o, const OptionValue& v) {
          // The word and the hertz share one int field, with kVariableRefresh standing for vrr.
          if (v.text == "vrr") {
            o.display_rate = kVariableRefresh;
            return true;
          }
          const std::optional<int> hz = ParseWhole(v.text, 1000);
          // Zero must be refused, since display_rate 0 already means that the option was not given
          // and the display's own rate holds.
          if (!hz || *hz < 1) return v.Refuse("a whole number of hertz from 1 to 1000, or vrr");
          o.display_rate = *hz;
          return true;
        },
    },
    OptionEntry{
        .name = "--seed",
        .value = "HH:MM:SS.hh",
        .help = "seed the random stripes with this time of day\n"
                "instead of the clock",
        .read = [](Options& o, const OptionValue& v) {
          // Without a seed the field stays empty, which --loop relies on for its new seed at each
          // round, as its help tells.
          o.seed = ParseSeed(v.text);
          return o.seed ? true : v.Refuse("a time of day HH:MM:SS.hh (e.g. 12:34:56.78)");
        },
    },
    OptionEntry{
        .name = "--module",
        .value = "FILE",
        .help = "play FILE instead of brutku.s3m",
        .read = [](Options& o, const OptionValue& v) {
          // An empty value can arrive as "--module=" or as an empty argument. It is refused here,
          // so a module that is set always has a name.
          if (v.text.empty()) return v.Needs("a file name");
          o.module = v.text;
          return true;
        },
    },
    OptionEntry{
        .name = "--mixing",
        .value = "M",
        .help = "how the song's samples are read at their pitch: sinc\n"
                "(8 taps, the default), cubic (4), linear (2) or\n"
                "nearest (no interpolation: the bright, aliased sound\n"
                "of the period's cards); the show stays the same",
        .read = [](Options& o, const OptionValue& v) {
          // The name is turned into a number of taps at once, so the mixer settings hold the count
          // and not the word.
          const std::optional<int> taps = MixingTaps(v.text);
          if (!taps) return v.Refuse("nearest, linear, cubic or sinc");
          o.mixer.taps = *taps;
          return true;
        },
    },
    OptionEntry{
        .name = "--stereo-separation",
        .value = "PERCENT",
        .help = "how wide the stereo is, 0 (mono) to 200 (default 100,\n"
                "the channels panned as the song says)",
        .read = [](Options& o, const OptionValue& v) {
          // ParseWhole bounds the percentage, so 200 is the widest that reaches the mixer
          // settings.
          const std::optional<int> percent = ParseWhole(v.text, 200);
          if (!percent) return v.Refuse("a whole number from 0 to 200");
          o.mixer.stereo_separation = *percent;
          return true;
        },
    },
    OptionEntry{
        .name = "--no-sound",
        .runs = kLive,
        .help = "no audio output; the song still keeps time",
        .read = [](Options& o, const OptionValue&) {
          // The result of a reader means success, so this one cannot return its assignment as the
          // other switches do: the false would be taken for a refusal with no message.
          o.sound = false;
          return true;
        },
    },
    OptionEntry{
        .name = "--record",
        .value = "DIR",
        .runs = kRecord,
        .makes = kRecord,
        .help = "render the show off-line into DIR: frames/NNNNNN.png,\n"
                "audio.wav and timeline.tsv",
        .read = [](Options& o, const OptionValue& v) {
          // Setting dir is also what makes Options::recording() true, and main chooses between
          // recording and live play by that.
          if (v.text.empty()) return v.Needs("a directory");
          o.record.dir = v.text;
          return true;
        },
    },
    OptionEntry{
        .name = "--stems",
        .runs = kRecord,
        .help = "with --record: also DIR/stems/NN-NAME.wav, each channel\n"
                "of the song alone (its number, its first instrument)",
        .read = [](Options& o, const OptionValue&) { return o.record.stems = true; },
    },
    OptionEntry{
        .name = "--video",
        .value = "FILE",
        .runs = kVideo,
        .makes = kVideo,
        .help = "render the show off-line into FILE: .mp4 (H.264 and\n"
                "AAC, 1600x1200) or .mkv (lossless FFV1 and FLAC, 320x200)",
        .read = [](Options& o, const OptionValue& v) {
          // The empty name is tested first so that it gets its own message and not the one about
          // file names that are not taken.
          if (v.text.empty()) return v.Needs("a file name");
          if (!VideoWriter::KindForPath(v.text))
            return v.Refuse(VideoWriter::kNamesTaken);
          o.record.video = v.text;
          return true;
        },
    },
    OptionEntry{
        .name = "--video-size",
        .value = "WxH",
        .runs = kVideo,
        .help = "an .mp4's picture: 1600x1200 (default, each pixel 5 x 6)\n"
                "or 3200x2400 (10 x 12: no colour lost at pixel edges;\n"
                "for video sites, which serve tall uploads best)",
        .read = [](Options& o, const OptionValue& v) {
          // Only these two spellings are taken; there is no general parser for sizes.
          if (v.text == "1600x1200")
            o.record.video_size = VideoSize::k1600x1200;
          else if (v.text == "3200x2400")
            o.record.video_size = VideoSize::k3200x2400;
          else
            return v.Refuse("1600x1200 or 3200x2400");
          return true;
        },
    },
    OptionEntry{
        .name = "--crf",
        .value = "N",
        .runs = kVideo,
        .help = "an .mp4's x264 constant rate factor, 0 (lossless) to 51\n"
                "(higher: smaller files, less detail); default 13",
        .read = [](Options& o, const OptionValue& v) {
          // The same test as ParseWhole with a limit of 51, so 18.5, whose denominator is not 1,
          // is refused.
          const std::optional<ShowTime> n = ParseDecimal(v.text);
          if (!n || n->den != 1 || n->num > 51) return v.Refuse("a whole number from 0 to 51");
          o.record.crf = static_cast<int>(n->num);
          return true;
        },
    },
    OptionEntry{
        .name = "--from",
        .value = "T",
        .runs = kRecording,
        .help = "record only the show's time from --from up to --to,\n"
                "each in seconds (12.5), M:SS.ss (1:02.25) or a scene\n"
                "(title, ring, landscape, tunnel, plasma: its first frame)",
        .read = [](Options& o, const OptionValue& v) { return ReadFromOrTo(o.record.from, v); },
    },
    OptionEntry{
        .name = "--to",
        .value = "T",
        .runs = kRecording,
        .read = [](Options& o, const OptionValue& v) { return ReadFromOrTo(o.record.to, v); },
    },
    OptionEntry{
        .name = "--help",
        .alias = "-h",
        .help = "show this help and exit",
        .read = [](Options& o, const OptionValue&) { return o.help = true; },
    },
    OptionEntry{
        .name = "--version",
        .help = "show the version and exit",
        .read = [](Options& o, const OptionValue&) { return o.version = true; },
    },
};

// Matches the full name only, with no abbreviations. The pointer leads into the static table, so
// callers may keep it.
const OptionEntry* Find(std::string_view arg) {
  // An entry without an alias holds an empty one. Unless that is ruled out, an empty argument
  // would match the first such entry instead of being reported as unknown.
  for (const OptionEntry& e : kTable)
    if (arg == e.name || (!e.alias.empty() && arg == e.alias)) return &e;
  return nullptr;
}

// Every option is for every run, for live play only, or for recordings only
// (--record, --video or either), so that a refusal has one thing to say.
constexpr bool WellFormed(std::span<const OptionEntry> table) {
  // Runs at compile time over the whole table; the functions below lean on these rules and do not
  // test them again.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionEntry& e = table[i];
    // ParseOptions splits at '=' only in words that begin with "--", and it calls read without a
    // null test.
    if (!e.name.starts_with("--") || !e.read) return false;
    // An option for live play and just one kind of recording would leave Refusal without a fitting
    // sentence.
    if (e.runs != kEveryRun && (e.runs & kLive) && (e.runs & kRecording)) return false;
    // An entry with no runs could never be used. One that asks for a run must be for exactly that
    // run, or it could be refused in the run it started.
    if (e.runs == 0 || (e.makes != 0 && e.makes != e.runs)) return false;
    // An entry without help is listed with the one before it, and the first entry has none before
    // it.
    if (i == 0 && e.help.empty()) return false;
    // Comparing with earlier entries is enough to meet each pair once. A repeated name would leave
    // the second entry out of Find's reach.
    for (std::size_t j = 0; j < i; ++j)
      if (table[j].name == e.name || (!e.alias.empty() && table[j].alias == e.alias)) return false;
  }
  return true;
}
// A table that breaks one of the rules stops the build here, so no test is needed when the program
// starts.
static_assert(WellFormed(kTable));

// Why a run that has none of e's runs refuses e.
std::string Refusal(const OptionEntry& e) {
  // An option for every run is never refused, so after the live case only recording options
  // remain. For --from both bits are set, which gives "--from needs --record DIR or --video FILE".
  const std::string name(e.name);
  if (e.runs == kLive)
    return name + " is for live play in a window; it cannot be used with --record or --video";
  std::string needs;  // the recordings it is for
  if (e.runs & kRecord) needs = "--record DIR";
  if (e.runs & kVideo) needs += (needs.empty() ? "" : " or ") + std::string("--video FILE");
  return name + " needs " + needs;
}

// The column where the help's descriptions begin.
constexpr std::size_t kHelpColumn = 23;

// Writes one entry in two columns. The label shares a line with the help only if a space still
// fits between them: a label of 20 characters takes 22 with its indent and fits, while one of 21
// gets a line to itself.
void AppendHelp(std::string& text, std::string_view label, std::string_view help) {
  std::string line = "  " + std::string(label);
  if (line.size() + 1 > kHelpColumn) {
    text += line + '\n';
    line.clear();
  }
  line.resize(kHelpColumn, ' ');
  // The bound is <= so that the text after the last line break is written as well. When no break
  // is left, end becomes the size, and at then passes it and ends the loop.
  for (std::size_t at = 0; at <= help.size();) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    text += line;
    text.append(help.substr(at, end - at)) += '\n';
    // From the second line on, the label's place is filled with blanks to keep the help in its
    // column.
    line.assign(kHelpColumn, ' ');
    at = end + 1;
  }
}

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const OptionEntry> OptionTable() { return kTable; }

// The method can be const and still write the message, because error is a reference to the
// caller's string. It returns false so that a reader can refuse and fail in a single return
// statement.
bool OptionValue::Refuse(std::string_view what) const {
  error = std::string(name) + " takes " + std::string(what) + ", not '" + text + "'";
  return false;
}

// Kept apart from Refuse because quoting an empty value back would tell the user nothing.
bool OptionValue::Needs(std::string_view what) const {
  error = std::string(name) + " needs " + std::string(what);
  return false;
}

// Builds the text afresh at each call from the option table and the window's key list, so a new
// entry in either shows up without a change here.
std::string Usage() {
  std::string text =
    "Usage: intro [OPTION]...\n"
    "A 320x200 256-colour demo intro timed by its S3M soundtrack.\n"
    "Plays brutku.s3m from the current directory, else the copy installed with the\n"
    "program. Hold ESC to cut a scene short.\n"
    "\n";
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    // This entry was already named in the label of an earlier one, by the loop below.
    if (kTable[i].help.empty()) continue;
    std::string label;
    // Gathers this entry and the ones without help that directly follow it, so --from and --to
    // share the label "--from T, --to T".
    for (std::size_t j = i; j < kTable.size() && (j == i || kTable[j].help.empty()); ++j) {
      if (j > i) label += ", ";
      label += kTable[j].name;
      if (!kTable[j].value.empty()) label.append(" ").append(kTable[j].value);
    }
    AppendHelp(text, label, kTable[i].help);
  }
  text += "\n"
          "Keys in the window:\n";
  for (const WindowKey& k : WindowKeys()) AppendHelp(text, k.keys, k.does);
  char rate[16];
  std::snprintf(rate, sizeof rate, "%g", kVgaRefreshHz);
  // Replaces the first "RATE" in the finished text, which is the one in the help of --fps. That
  // word has to stay there, and no earlier text may contain it in capitals: if it were not found,
  // replace would throw std::out_of_range.
  text.replace(text.find("RATE"), 4, rate);
  return text;
}

std::optional<TimeOfDay> ParseSeed(const std::string& text) {
  // Fixing the length and the three separators first makes the substr calls below stay in bounds.
  // Leading zeros are therefore required: "1:02:03.04" is too short.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return {};
  const std::string_view t = text;
  // "12:34:56.78" is cut into 12, 34, 56 and 78. An hour of 24 or a minute of 60 is refused, not
  // carried over.
  const std::optional<int> h = ParseWhole(t.substr(0, 2), 23), m = ParseWhole(t.substr(3, 2), 59),
                           s = ParseWhole(t.substr(6, 2), 59), hh = ParseWhole(t.substr(9, 2), 99);
  if (!h || !m || !s || !hh) return {};
  // The limits above are at most 99, so each number fits in eight bits.
  return TimeOfDay{static_cast<std::uint8_t>(*h), static_cast<std::uint8_t>(*m),
                   static_cast<std::uint8_t>(*s), static_cast<std::uint8_t>(*hh)};
}

// Nothing is stored until every name and every run has been checked. On failure the caller gets
// nullopt and the one message set at that point.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  // The options given, with their values ("" for none), in order.
  struct Given {
    // Both pointers are borrowed: entry from kTable, value from args, attached or kNoValue, all of
    // which outlive the list.
    const OptionEntry* entry;
    const std::string* value;
  };
  // Gives options without a value something to point at, so value is never null.
  static const std::string kNoValue;
  std::vector<Given> given;
  unsigned runs = 0;  // the runs the options given ask for
  // "--fps=60" gives its value in the same word, as GNU programs take it;
  // the values so given are kept here, where the pointers below stay valid.
  std::vector<std::string> attached;
  // Each argument adds at most one value, so with this reserve the vector never reallocates.
  // Without it, growth would leave earlier value pointers dangling.
  attached.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first '=' splits, so "--module=a=b.s3m" names the file "a=b.s3m".
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = equals == std::string::npos ? arg : arg.substr(0, equals);
    const OptionEntry* e = Find(name);
    if (!e) {
      error = "unknown option '" + arg + "'";
      return {};
    }
    const std::string* value = &kNoValue;
    if (equals != std::string::npos) {
      // A switch such as --loop has no use for a value, so "--loop=1" is an error and not silently
      // ignored.
      if (e->value.empty()) {
        error = "option " + std::string(e->name) + " takes no value, not '" + arg + "'";
        return {};
      }
      value = &attached.emplace_back(arg.substr(equals + 1));
    } else if (!e->value.empty()) {
      if (i + 1 >= args.size()) {
        error = "option " + std::string(e->name) + " needs a value";
        return {};
      }
      // The next argument is taken whatever it looks like: in "--module --loop" the file is named
      // "--loop". Advancing i keeps it from being read as an option too.
      value = &args[++i];
    }
    runs |= e->makes;
    given.push_back({e, value});
  }
  // With neither --record nor --video given, the run is live play.
  if (runs == 0) runs = kLive;
  for (const Given& g : given) {
    // One bit in common is enough. With both --record and --video, runs is 6, so --stems (2) and
    // --crf (4) are both accepted. This check holds beside --help as well, so "--help --crf 20"
    // gives an error and not the help.
    if (!(g.entry->runs & runs)) {
      error = Refusal(*g.entry);
      return {};
    }
  }
  Options o;
  const bool recording = runs != kLive;
  for (const Given& g : given) {
    // Values are read in the order given, so a repeated option overwrites the earlier value. An
    // invalid value fails even if a later one would have replaced it.
    if (!g.entry->read(o, OptionValue{g.entry->name, *g.value, recording, error})) return {};
  }
  const std::optional<ShowPoint>& from = o.record.from;
  const std::optional<ShowPoint>& to = o.record.to;
  // Before may have no answer for two points; value_or(true) lets such a pair pass here. Equal or
  // reversed points that it can compare are refused.
  if (from && to && !Before(*from, *to).value_or(true)) {
    error = "--from " + from->text + " is not before --to " + to->text;
    return {};
  }
  // Only crt is refused; auto passes. With --record and --video together crt is allowed, as there
  // is then a video to carry it.
  if (o.record.look == Look::Crt && !o.record.video) {
    error = "--look crt is for the window or an .mp4 (--video FILE.mp4): --record's PNG frames are"
            " the exact 320x200 frames";
    return {};
  }
  // The two options may be combined, but one name cannot be both a folder and a file. The
  // comparison catches different spellings, such as "--record out/ --video ./out".
  if (o.record.dir && o.record.video && SamePlace(*o.record.dir, *o.record.video)) {
    error = "--video " + *o.record.video + ": the video cannot be the record folder (--record " +
            *o.record.dir + ")";
    return {};
  }
  return o;
}

// Copies only what the viewer needs; main hands the window's settings, such as scale and fps, to
// the platform itself.
ViewerSettings ViewerSettingsOf(const Options& options, const std::string& module_path,
                                Screenshots* screenshots) {
  ViewerSettings viewer;
  // Only the pointer is stored, so the object must live as long as the settings are in use; main
  // keeps it in a local that outlasts the show.
  viewer.screenshots = screenshots;
  viewer.start_at = options.start_at;
  viewer.loop = options.loop;
  viewer.volume = options.volume;
  viewer.info = options.info;
  viewer.paused = options.paused;
  // The path comes from the caller because options.module is empty when the song was looked for
  // and not named.
  viewer.module = PanelFileName(module_path);
  viewer.speed = options.speed;
  return viewer;
}

}  // namespace intro
