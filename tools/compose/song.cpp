// song.cpp -- the patterns, written with a few helpers that place drum grids,
// melodic lines, bass figures, chords and echoes into a 64-row pattern.
// Pitches are sounding pitches ("C4" is middle C); each instrument's octave
// shift turns them into the module's notes.
#include "song.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "synth.h"

namespace compose {
namespace {

enum Channel : int { kKickCh, kSnareCh, kHatCh, kBassCh, kLeadCh, kPadCh, kArpCh, kFxCh };

constexpr int kRows = 64;
constexpr int kMiddleC = 48;  // semitones from C0

// Where each channel sits, as S8x pans (0 left, 15 right).
constexpr int kPan[kChannels] = {8, 7, 11, 8, 5, 10, 3, 12};

std::invalid_argument Bad(std::string_view what, std::string_view text) {
  return std::invalid_argument(std::string(what) + ": \"" + std::string(text) + "\"");
}

// Pitch class and accidental at the front of text ("C", "F#", "Bb"); returns
// the characters used.
std::size_t PitchClass(std::string_view text, int& semitone) {
  static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.empty() || text[0] < 'A' || text[0] > 'G') throw Bad("pitch", text);
  semitone = kNatural[text[0] - 'A'];
  if (text.size() > 1 && text[1] == '#') return ++semitone, 2;
  if (text.size() > 1 && text[1] == 'b') return --semitone, 2;
  return 1;
}

// "D5", "C#4", "Bb1": semitones from C0.
int Pitch(std::string_view name) {
  int semitone = 0;
  const std::size_t used = PitchClass(name, semitone);
  if (used + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[used]))) {
    throw Bad("pitch", name);
  }
  return (name[used] - '0') * 12 + semitone;
}

struct Chord {
  int root = 0;  // pitch class, 0 = C
  bool minor = false;
  // The triad's tone i (0 root, 1 third, 2 fifth, then an octave up) above
  // the lowest root at or above `floor`.
  int Tone(int floor, int i) const {
    const int base = floor + ((root - floor) % 12 + 12) % 12;
    const int step = i % 3;
    return base + 12 * (i / 3) + (step == 0 ? 0 : step == 1 ? (minor ? 3 : 4) : 7);
  }
};

// "Dm", "Bb", "F#m".
Chord ParseChord(std::string_view symbol) {
  Chord chord;
  const std::size_t used = PitchClass(symbol, chord.root);
  chord.root = (chord.root + 12) % 12;
  const std::string_view rest = symbol.substr(used);
  if (rest == "m") {
    chord.minor = true;
  } else if (!rest.empty()) {
    throw Bad("chord", symbol);
  }
  return chord;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '|')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '|') ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

class Sheet {
 public:
  explicit Sheet(const std::vector<Instrument>& instruments)
      : pattern(kChannels), instruments_(instruments) {}

  s3m::Cell& At(int row, int ch) {
    if (row < 0 || row >= kRows || ch < 0 || ch >= kChannels) {
      throw std::out_of_range("cell " + std::to_string(row) + "/" + std::to_string(ch));
    }
    return pattern.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
  }

  // Parts never overwrite each other: a second note or effect in one cell is
  // a slip in the score.
  void Play(int row, int ch, InstrumentId id, int pitch, int volume) {
    const int note = pitch + 12 * instruments_.at(id - 1u).octave_shift;
    if (note < 0 || note >= 8 * 12) throw std::out_of_range("note " + std::to_string(pitch));
    s3m::Cell& c = At(row, ch);
    if (c.note != s3m::kNoNote) throw Clash(row, ch);
    c.note = s3m::Note(note / 12, note % 12);
    c.instrument = id;
    c.volume = static_cast<std::uint8_t>(std::clamp(volume, 0, 64));
  }
  // Drums sound as built at the module's C-4.
  void Hit(int row, int ch, InstrumentId id, int volume) { Play(row, ch, id, kMiddleC, volume); }
  void Cut(int row, int ch) {
    s3m::Cell& c = At(row, ch);
    if (c.note != s3m::kNoNote) throw Clash(row, ch);
    c.note = s3m::kNoteOff;
  }
  void Volume(int row, int ch, int volume) {
    At(row, ch).volume = static_cast<std::uint8_t>(std::clamp(volume, 0, 64));
  }
  void Effect(int row, int ch, char letter, int param) {
    s3m::Cell& c = At(row, ch);
    if (c.effect != 0) throw Clash(row, ch);
    c.effect = static_cast<std::uint8_t>(letter - 'A' + 1);
    c.param = static_cast<std::uint8_t>(param);
  }
  bool Empty(int row, int ch) {
    const s3m::Cell& c = At(row, ch);
    return c.note == s3m::kNoNote && c.volume == s3m::kNoVolume && c.effect == 0;
  }

  s3m::Pattern pattern;

 private:
  static std::logic_error Clash(int row, int ch) {
    return std::logic_error("two parts in row " + std::to_string(row) + ", channel " +
                            std::to_string(ch));
  }
  const std::vector<Instrument>& instruments_;
};

// A drum grid: one character a row from `row`; '.' is a rest, spaces and
// bars are for the eye.
struct Stroke {
  char mark;
  InstrumentId id;
  int volume;
};
void Beat(Sheet& s, int ch, int row, std::string_view grid, std::initializer_list<Stroke> strokes) {
  for (const char c : grid) {
    if (c == ' ' || c == '|') continue;
    if (c != '.') {
      const auto it = std::find_if(strokes.begin(), strokes.end(),
                                   [c](const Stroke& k) { return k.mark == c; });
      if (it == strokes.end()) throw Bad("stroke", std::string(1, c));
      s.Hit(row, ch, it->id, it->volume);
    }
    ++row;
  }
}

// A melodic line from `row`: "D5/4" is a note held four rows, "D5" one row,
// "r/2" a cut and a rest, "_/2" the note held on. "~" after a note adds
// vibrato after its attack, "@40" sets its volume. Returns the next row.
int Line(Sheet& s, int ch, InstrumentId id, int volume, int row, std::string_view tokens) {
  for (const std::string_view token : Words(tokens)) {
    const std::size_t end = token.find_first_of("/~@");
    const std::string_view head = token.substr(0, end);
    int length = 1, vol = volume;
    bool vibrato = false;
    for (std::size_t i = end; i < token.size();) {
      const char mark = token[i++];
      std::size_t j = i;
      while (j < token.size() && std::isdigit(static_cast<unsigned char>(token[j]))) ++j;
      const int value = j > i ? std::stoi(std::string(token.substr(i, j - i))) : -1;
      if (mark == '/' && value > 0) {
        length = value;
      } else if (mark == '@' && value >= 0) {
        vol = value;
      } else if (mark == '~' && value < 0) {
        vibrato = true;
      } else {
        throw Bad("line token", token);
      }
      i = j;
    }
    if (head == "r") {
      s.Cut(row, ch);
    } else if (head != "_") {
      s.Play(row, ch, id, Pitch(head), vol);
      if (vibrato) {  // a gentle fine vibrato, setting in after the attack
        for (int r = row + (length >= 6 ? 2 : 1); r < row + length; ++r) s.Effect(r, ch, 'U', 0x61);
      }
    }
    row += length;
  }
  return row;
}

// One chord a bar from `row`; "_" holds the previous one.
void Pads(Sheet& s, int row, std::string_view chords, int volume) {
  for (const std::string_view symbol : Words(chords)) {
    if (symbol != "_") {
      const Chord chord = ParseChord(symbol);
      s.Play(row, kPadCh, chord.minor ? kPadMinor : kPadMajor, chord.Tone(Pitch("G2"), 0), volume);
    }
    row += 16;
  }
}

// A bass figure repeated under one chord a bar: 'R' the root, 'O' its octave,
// 'F' the fifth, lower case the same softer; '-' cuts, '.' holds.
void Bass(Sheet& s, int row, std::string_view chords, std::string_view figure, int volume) {
  for (const std::string_view symbol : Words(chords)) {
    const Chord chord = ParseChord(symbol);
    const int root = chord.Tone(Pitch("G1"), 0);
    int r = row;
    for (const char c : figure) {
      if (c == ' ') continue;
      const bool soft = std::islower(static_cast<unsigned char>(c));
      const int vol = soft ? volume * 7 / 10 : volume;
      switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'R': s.Play(r, kBassCh, kBass, root, vol); break;
        case 'O': s.Play(r, kBassCh, kBass, root + 12, vol); break;
        case 'F': s.Play(r, kBassCh, kBass, root + 7, vol); break;
        case '-': s.Cut(r, kBassCh); break;
        case '.': break;
        default: throw Bad("bass figure", figure);
      }
      ++r;
    }
    row += 16;
  }
}

// Chord tones in the register from A3: digit i is the triad's tone i (see
// Chord::Tone); '.' holds. The volume runs linearly from `volume` to `fade_to`.
void Arp(Sheet& s, int ch, InstrumentId id, int row, std::string_view chords,
         std::string_view figure, int volume, int fade_to = -1) {
  if (fade_to < 0) fade_to = volume;
  const std::vector<std::string_view> bars = Words(chords);
  const int first = row, span = 16 * static_cast<int>(bars.size());
  for (const std::string_view symbol : bars) {
    const Chord chord = ParseChord(symbol);
    int r = row;
    for (const char c : figure) {
      if (c == ' ') continue;
      if (c != '.') {
        if (!std::isdigit(static_cast<unsigned char>(c))) throw Bad("arpeggio", figure);
        const int vol = volume + (fade_to - volume) * (r - first) / span;
        s.Play(r, ch, id, chord.Tone(Pitch("A3"), c - '0'), vol);
      }
      ++r;
    }
    row += 16;
  }
}

// Repeats the notes of channel `from` on `to`, `delay` rows later and at
// `volume`, where `to` is free, from row `first` on.
void Echo(Sheet& s, int from, int to, int delay, int volume, int first = 0) {
  for (int r = first; r + delay < kRows; ++r) {
    const s3m::Cell c = s.At(r, from);
    if (c.note == s3m::kNoNote || !s.Empty(r + delay, to)) continue;
    s3m::Cell& e = s.At(r + delay, to);
    e.note = c.note;
    e.instrument = c.instrument;
    if (c.note != s3m::kNoteOff) e.volume = static_cast<std::uint8_t>(volume);
  }
}

// Band noise from `row` for `rows` rows, its pitch slid by `effect`/`param`
// each row and its volume moving from v0 to v1.
void Sweep(Sheet& s, int ch, int row, int rows, std::string_view pitch, char effect, int param,
           int v0, int v1) {
  s.Play(row, ch, kNoise, Pitch(pitch), v0);
  for (int i = 0; i < rows; ++i) {
    if (i > 0 && s.At(row + i, ch).note != s3m::kNoNote) throw Bad("sweep over a note", pitch);
    if (i > 0) s.Volume(row + i, ch, v0 + (v1 - v0) * i / (rows - 1));
    s.Effect(row + i, ch, effect, param);
  }
  if (row + rows < kRows) s.Cut(row + rows, ch);
}

// The volume column of rows [from, to) running from v0 to v1, over notes or
// between them.
void Fade(Sheet& s, int ch, int from, int to, int v0, int v1) {
  for (int r = from; r < to; ++r) s.Volume(r, ch, v0 + (v1 - v0) * (r - from) / (to - from));
}

// A snare roll, one stroke every `step` rows, rising from v0 to v1.
void Roll(Sheet& s, int row, int rows, int step, InstrumentId id, int v0, int v1) {
  for (int i = 0; i < rows; i += step) s.Hit(row + i, kSnareCh, id, v0 + (v1 - v0) * i / rows);
}

// Readies a finished pattern for being entered from anywhere, by the song or
// by a jump: a channel without a note on row 0 is cut there, so no looped
// note hangs over from elsewhere, and each channel gets its pan on the first
// row of the first bar where its effect column is free.
void Finish(Sheet& s) {
  for (int ch = 0; ch < kChannels; ++ch) {
    if (s.At(0, ch).note == s3m::kNoNote) s.Cut(0, ch);
    for (int r = 0; r < 16; ++r) {
      if (s.At(r, ch).effect == 0) {
        s.Effect(r, ch, 'S', 0x80 | kPan[ch]);
        break;
      }
    }
  }
}

// Drum parts shared by several patterns, a bar at a time.
constexpr std::string_view kFourFloor = "X...x...X...x...";

void FourFloor(Sheet& s, int first_bar, int bars, int volume = 60) {
  for (int b = first_bar; b < first_bar + bars; ++b) {
    Beat(s, kKickCh, 16 * b, kFourFloor, {{'X', kKick, volume}, {'x', kKick, volume - 8}});
  }
}

void Backbeat(Sheet& s, int first_bar, int bars, InstrumentId id, int volume) {
  for (int b = first_bar; b < first_bar + bars; ++b) {
    Beat(s, kSnareCh, 16 * b, "....X.......X...", {{'X', id, volume}});
  }
}

void Hats(Sheet& s, int first_bar, int bars, std::string_view grid, int volume) {
  for (int b = first_bar; b < first_bar + bars; ++b) {
    Beat(s, kHatCh, 16 * b, grid,
         {{'X', kClosedHat, volume}, {'x', kClosedHat, volume * 7 / 10},
          {'o', kClosedHat, volume * 4 / 10}, {'O', kOpenHat, volume * 8 / 10}});
  }
}

// --- The patterns -----------------------------------------------------------

constexpr std::string_view kTheme = "Dm Bb F C";

// Held chords, a bass note under each and falling bells with their echo.
void DawnBed(Sheet& s) {
  Pads(s, 0, "Dm _ Bb C", 34);
  Line(s, kBassCh, kBass, 35, 0, "D2/32 Bb1/16 C2/16");
  Line(s, kArpCh, kBell, 28, 0,
       "A5/6 F5/6 D5/4 | E5/6 C5/6 A4/4 | F5/6 D5/6 Bb4/4 | G5/6 E5/6 C5/4");
  Echo(s, kArpCh, kFxCh, 3, 11);
}

// Start-up: the bed with its chord swelling in (orders 0 and 17).
Sheet Dawn(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  DawnBed(s);
  s.Volume(0, kPadCh, 10);
  for (int r = 0; r < 5; ++r) s.Effect(r, kPadCh, 'D', 0x10);
  Finish(s);
  return s;
}

// Start-up, second half: hats, a kick and a rise into the beat (order 1).
Sheet DawnRise(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  DawnBed(s);
  Hats(s, 1, 3, "o.x.o.x.o.x.o.xo", 28);
  Sweep(s, kLeadCh, 32, 32, "C3", 'F', 0x01, 6, 34);
  Roll(s, 48, 8, 2, kSnare, 14, 30);
  Roll(s, 56, 8, 1, kSnare, 30, 50);
  FourFloor(s, 2, 2, 44);
  Finish(s);
  return s;
}

// The title theme (order 3): the whole band at once.
Sheet Title(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kArpCh, kCrash, 42);
  FourFloor(s, 0, 4);
  Backbeat(s, 0, 3, kSnare, 46);
  Beat(s, kSnareCh, 48, "....X.......X.XX", {{'X', kSnare, 46}});
  Hats(s, 0, 4, "o.X.o.X.o.X.o.Xo", 36);
  Bass(s, 0, kTheme, "R.O.R.O.R.O.R.O.", 46);
  Pads(s, 0, kTheme, 24);
  Line(s, kLeadCh, kLead, 36, 0,
       "D5/3 E5 F5/4 A5/4 G5/2 F5/2 | F5/4 D5/4 Bb4/4 D5/2 F5/2 | "
       "C5/4 F5/4 A5/6 G5/2 | G5/6~ E5/2 C5/4 E5/2 G5/2");
  Echo(s, kLeadCh, kFxCh, 3, 14);
  Finish(s);
  return s;
}

// The warped ring begins: kick, bass and a rising arpeggio (orders 2, 4, 6, 8).
Sheet RingBuild(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kFxCh, kCrash, 36);
  FourFloor(s, 0, 4, 56);
  Hats(s, 0, 2, "..x...x...x...x.", 34);
  Hats(s, 2, 2, "o.X.o.X.o.X.o.XO", 34);
  Backbeat(s, 2, 2, kClap, 40);
  Bass(s, 0, kTheme, "R.R.O.R.R.R.O.R.", 44);
  Pads(s, 0, kTheme, 22);
  Arp(s, kArpCh, kPluck, 0, kTheme, "0123 2101 2343 2123", 16, 30);
  Finish(s);
  return s;
}

// The full band under the ring, with the main tune (orders 5, 7, 9).
Sheet RingTheme(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kArpCh, kCrash, 40);
  FourFloor(s, 0, 4);
  Backbeat(s, 0, 4, kSnare, 46);
  Hats(s, 0, 4, "x.O.x.O.x.O.x.Ox", 36);
  Bass(s, 0, kTheme, "R.O.R.O.R.O.R.O.", 46);
  Pads(s, 0, kTheme, 24);
  Line(s, kLeadCh, kLead, 36, 0,
       "A4/2 D5/2 F5/2 A5/4 G5/2 F5/2 E5/2 | F5/6 D5/2 Bb4/4 r/2 C5/2 | "
       "A4/2 C5/2 F5/2 A5/4 C6/2 A5/2 G5/2 | G5/8~ E5/4 C5/2 E5/2");
  Echo(s, kLeadCh, kFxCh, 3, 14);
  Finish(s);
  return s;
}

// The peak, then from row 32 the break as the ring recedes (order 10).
Sheet RingBreak(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kArpCh, kCrash, 42);
  FourFloor(s, 0, 2);
  Backbeat(s, 0, 1, kSnare, 46);
  Beat(s, kSnareCh, 16, "....X...", {{'X', kSnare, 46}});
  Roll(s, 24, 8, 1, kSnare, 26, 58);
  Hats(s, 0, 2, "x.O.x.O.x.O.x.Ox", 36);
  Bass(s, 0, "Dm Bb", "R.O.R.O.R.O.R.O.", 46);
  Pads(s, 0, "Dm Bb Gm A", 24);
  Line(s, kLeadCh, kLead, 36, 0,
       "D6/2 C6/2 A5/4 F5/2 G5/2 A5/4 | Bb5/4 A5/2 F5/2 D5/8~ | "
       "D5/4@30 G5/4@30 Bb5/8~@30 | A5/8~@30 C#6/8~@30");
  // The break: one stroke on the downbeat, then held notes and bells.
  s.Hit(32, kKickCh, kKick, 60);
  s.Hit(32, kArpCh, kCrash, 40);
  Line(s, kBassCh, kBass, 40, 32, "G1/16 A1/16");
  Line(s, kArpCh, kBell, 26, 40, "D6/4 Bb5/4 | A5/4 E5/4 C#6/4 E6/4");
  Echo(s, kLeadCh, kFxCh, 3, 14);
  Sweep(s, kHatCh, 48, 16, "C3", 'F', 0x03, 4, 30);
  Roll(s, 56, 8, 1, kSnare, 20, 50);
  Finish(s);
  return s;
}

constexpr std::string_view kLand = "Bb F Gm A";
constexpr std::string_view kLandArp = "0245 2413 0245 4213";

void LandscapeDrums(Sheet& s, int first_bar, int bars) {
  for (int b = first_bar; b < first_bar + bars; ++b) {
    Beat(s, kKickCh, 16 * b, "X.....x...X..x..", {{'X', kKick, 60}, {'x', kKick, 48}});
    Beat(s, kSnareCh, 16 * b, "....X..o....X..o", {{'X', kSnare, 44}, {'o', kSnare, 14}});
  }
  Hats(s, first_bar, bars, "XoxoXoxoXoxoXoxO", 34);
}

// The landscape: a broken beat under arpeggios, no tune (order 11).
Sheet Landscape(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kLeadCh, kCrash, 40);
  LandscapeDrums(s, 0, 4);
  Bass(s, 0, kLand, "R..R..R..O..R.O.", 46);
  Pads(s, 0, kLand, 20);
  Arp(s, kArpCh, kPluck, 0, kLand, kLandArp, 30);
  Echo(s, kArpCh, kFxCh, 3, 12);
  Finish(s);
  return s;
}

// The landscape's tune, and from row 32 the fall as it sinks (order 12).
Sheet LandscapeFall(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  LandscapeDrums(s, 0, 2);
  Bass(s, 0, "Bb F", "R..R..R..O..R.O.", 46);
  Pads(s, 0, "Bb F Gm A", 20);
  Arp(s, kArpCh, kPluck, 0, "Bb F", kLandArp, 30);
  Line(s, kLeadCh, kLead, 34, 0,
       "D5/2 F5/2 Bb5/4 A5/2 F5/2 D5/4 | C5/2 F5/2 A5/4 C6/2 A5/2 F5/4");
  // The fall: everything slides down and thins out.
  s.Hit(32, kKickCh, kKick, 58);
  s.Hit(40, kKickCh, kKick, 46);
  s.Hit(48, kKickCh, kKick, 36);
  s.Hit(56, kKickCh, kKick, 26);
  Hats(s, 2, 1, "x.x.x.x.o.o.o.o.", 30);
  Arp(s, kArpCh, kPluck, 32, "Gm A", "5432 1054 3210 5432", 26, 4);
  Line(s, kLeadCh, kLead, 34, 32, "G5/32");
  for (int r = 34; r < 64; ++r) s.Effect(r, kLeadCh, 'E', 0xF2);
  Line(s, kBassCh, kBass, 44, 32, "G1/32");
  for (int r = 40; r < 64; ++r) s.Effect(r, kBassCh, 'E', 0xF1);
  for (int r = 40; r < 64; ++r) s.Effect(r, kPadCh, 'D', 0xF1);
  Sweep(s, kSnareCh, 44, 20, "C5", 'E', 0x02, 30, 4);
  Echo(s, kLeadCh, kFxCh, 3, 12);
  Finish(s);
  return s;
}

// The texture passages: bells over held chords, building to the tunnel
// (order 13).
Sheet Textures(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  Pads(s, 0, "Dm _ Bb A", 30);
  s.Volume(0, kPadCh, 8);
  for (int r = 0; r < 6; ++r) s.Effect(r, kPadCh, 'D', 0x10);
  Line(s, kBassCh, kBass, 36, 0, "D2/32 Bb1/16 A1/16");
  Line(s, kArpCh, kBell, 26, 0, "D6/8 A5/8 | F5/8 E5/8 | D5/8 F5/8 | E5/8 C#6/8");
  Echo(s, kArpCh, kFxCh, 3, 11);
  Beat(s, kKickCh, 32, "X...X...X...X...", {{'X', kKick, 36}});
  Beat(s, kKickCh, 48, "X.X.X.X.X.X.X.X.", {{'X', kKick, 48}});
  Roll(s, 48, 8, 2, kSnare, 16, 34);
  Roll(s, 56, 8, 1, kSnare, 34, 56);
  Sweep(s, kHatCh, 32, 32, "C3", 'F', 0x01, 4, 36);
  Finish(s);
  return s;
}

constexpr std::string_view kDrive = "Dm C Bb A";

// The tunnel: four to the floor, rolling bass, a riff with its echo (order 14).
Sheet Tunnel(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kLeadCh, kCrash, 42);
  FourFloor(s, 0, 4);
  Backbeat(s, 0, 4, kClap, 44);
  Hats(s, 0, 4, "x.O.x.O.x.O.x.Ox", 40);
  Bass(s, 0, kDrive, "RrOrRrOrRrOrRrOr", 44);
  Pads(s, 0, kDrive, 18);
  Line(s, kArpCh, kPluck, 32, 0,
       "D5/2 A4/2 F5/2 A4/2 E5/2 A4/2 D5/2 C5/2 | C5/2 G4/2 E5/2 G4/2 D5/2 G4/2 C5/2 B4/2 | "
       "Bb4/2 F4/2 D5/2 F4/2 C5/2 F4/2 Bb4/2 A4/2 | A4/2 E4/2 C#5/2 E4/2 B4/2 E4/2 C#5/2 E5/2");
  Echo(s, kArpCh, kFxCh, 3, 13);
  Line(s, kLeadCh, kLead, 26, 32, "D6/16~ | C#6/8~ E6/8~");
  Finish(s);
  return s;
}

constexpr std::string_view kLift = "Em D C B";

// The plasma: the drive a tone higher with the tune on top (order 15).
Sheet Lift(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kFxCh, kCrash, 44);
  FourFloor(s, 0, 4);
  Backbeat(s, 0, 4, kSnare, 48);
  Hats(s, 0, 4, "x.O.x.O.x.O.x.Ox", 42);
  Bass(s, 0, kLift, "RrOrRrOrRrOrRrOr", 46);
  Pads(s, 0, kLift, 20);
  Line(s, kArpCh, kPluck, 28, 0,
       "E5/2 B4/2 G5/2 B4/2 F#5/2 B4/2 E5/2 D5/2 | D5/2 A4/2 F#5/2 A4/2 E5/2 A4/2 D5/2 C#5/2 | "
       "C5/2 G4/2 E5/2 G4/2 D5/2 G4/2 C5/2 B4/2 | B4/2 F#4/2 D#5/2 F#4/2 C#5/2 F#4/2 D#5/2 F#5/2");
  Line(s, kLeadCh, kLead, 38, 0,
       "B5/6 A5/2 G5/4 E5/4 | F#5/6 E5/2 D5/4 A5/4 | G5/6 A5/2 B5/4 C6/2 D6/2 | "
       "D#6/8~ B5/4 F#5/4");
  Echo(s, kLeadCh, kFxCh, 3, 14, 16);
  Finish(s);
  return s;
}

// The end: the last chord, fading (order 16).
Sheet Finale(const std::vector<Instrument>& ins) {
  Sheet s(ins);
  s.Hit(0, kFxCh, kCrash, 48);
  s.Hit(0, kKickCh, kKick, 62);
  s.Hit(0, kSnareCh, kSnare, 40);
  Line(s, kBassCh, kBass, 48, 0, "E2/48 r/16");
  Pads(s, 0, "Em _ _", 28);
  s.Cut(48, kPadCh);
  Line(s, kLeadCh, kLead, 36, 0, "E6/48~ r/16");
  Line(s, kArpCh, kBell, 30, 0, "E6/12 B5/12 G5/12 E5/12");
  Fade(s, kBassCh, 8, 48, 48, 4);
  Fade(s, kPadCh, 8, 48, 28, 2);
  Fade(s, kLeadCh, 8, 48, 36, 2);
  Finish(s);
  return s;
}

}  // namespace

s3m::Module ComposeSoundtrack() {
  const std::vector<Instrument> instruments = MakeInstruments();
  s3m::Module m;
  m.title = "brutku";
  m.channels = kChannels;
  m.initial_speed = kSpeed;
  m.initial_tempo = kTempo;
  m.global_volume = 64;
  m.master_volume = 0x80 | 0x3C;
  for (const Instrument& i : instruments) m.samples.push_back(i.sample);

  enum Patterns { kDawn, kDawnRise, kTitle, kRingBuild, kRingTheme, kRingBreak, kLandscape,
                  kLandscapeFall, kTextures, kTunnel, kLift, kFinale };
  for (Sheet (*make)(const std::vector<Instrument>&) :
       {Dawn, DawnRise, Title, RingBuild, RingTheme, RingBreak, Landscape, LandscapeFall,
        Textures, Tunnel, Lift, Finale}) {
    m.patterns.push_back(make(instruments).pattern);
  }
  // S3M keeps an even number of orders; the 18th leads the song round to 0.
  m.orders = {kDawn,      kDawnRise,  kRingBuild, kTitle,         kRingBuild, kRingTheme,
              kRingBuild, kRingTheme, kRingBuild, kRingTheme,     kRingBreak, kLandscape,
              kLandscapeFall, kTextures, kTunnel, kLift, kFinale, kDawn};
  return m;
}

std::vector<std::uint8_t> SoundtrackBytes() { return s3m::Write(ComposeSoundtrack()); }

}  // namespace compose
