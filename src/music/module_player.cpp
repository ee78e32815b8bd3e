// module_player.cpp -- libopenmpt behind the player's contract: the kit's
// checks and messages first, then the library; the song repeats for ever and
// wraps to order 0 at an entry 255 or the end of the order list.
#include "music/module_player.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>

#include "music/module_check.h"

namespace intro {
namespace {

// Render pieces are this short so that the wrap below is caught within 64
// frames of where the library made it.
constexpr std::size_t kPieceFrames = 64;

}  // namespace

struct ModulePlayer::Impl {
  std::stringbuf log_text;
  std::ostream log{&log_text};
  std::vector<std::string> warnings;
  std::vector<std::uint8_t> orders;  // as stored in the file
  // The first entry of the stretch of the order list that entry o lies in:
  // just after the closest entry 255 before o, or 0.
  std::vector<int> stretch_start;
  // Whether the song's end follows entry o: the next entry that is not 254 is
  // a 255 or the end of the list.
  std::vector<bool> ends_song;
  std::unique_ptr<openmpt::module_ext> module;

  void MapOrders() {
    const int count = static_cast<int>(orders.size());
    stretch_start.assign(orders.size(), 0);
    ends_song.assign(orders.size(), true);
    int start = 0;
    for (int o = 0; o < count; ++o) {
      stretch_start[static_cast<std::size_t>(o)] = start;
      if (orders[static_cast<std::size_t>(o)] == kOrderEnd) start = o + 1;
    }
    for (int o = count - 2; o >= 0; --o) {
      const std::uint8_t next = orders[static_cast<std::size_t>(o) + 1];
      ends_song[static_cast<std::size_t>(o)] =
          next == kOrderEnd || (next == kOrderSkip && ends_song[static_cast<std::size_t>(o) + 1]);
    }
  }

  // Solo: every channel but `solo` at channel volume 0. The library's own
  // mute would not do: a muted channel's commands are skipped, its pattern
  // breaks and jumps too, and the song would go another way. Set again
  // before every piece, as a jump may reset the channels.
  openmpt::ext::interactive* interactive = nullptr;
  int solo = -1;
  void ApplySolo() {
    if (!interactive || solo < 0) return;
    const int channels = module->get_num_channels();
    for (int c = 0; c < channels; ++c) interactive->set_channel_volume(c, c == solo ? 1.0 : 0.0);
  }

  // Times the song has gone round from its end to order position 0.
  std::int64_t wraps = 0;

  // After a piece rendered from order entry `before`, row `before_row`. The
  // library starts a stretch that follows an entry 255 over from that
  // stretch's first entry when it reaches its end; the song wraps to 0. A
  // wrap is counted when a piece that began at an entry the song's end
  // follows ends at the song's first entry, having moved on (to another
  // entry, or back in the rows of a one-entry song).
  void AfterPiece(int before, int before_row) {
    if (before < 0 || before >= static_cast<int>(orders.size())) return;
    const std::size_t b = static_cast<std::size_t>(before);
    int after = module->get_current_order();
    const int start = stretch_start[b];
    if (after != before && start != 0 && after == start && ends_song[b]) {
      after = ResolvePosition(orders, 0);
      module->set_position_order_row(after, 0);
    }
    const bool moved = after != before || module->get_current_row() < before_row;
    if (ends_song[b] && moved && after == ResolvePosition(orders, 0)) ++wraps;
  }
};

ModulePlayer::ModulePlayer() : impl_(std::make_unique<Impl>()) {}
ModulePlayer::~ModulePlayer() = default;

std::unique_ptr<ModulePlayer> ModulePlayer::Open(std::span<const std::uint8_t> bytes,
                                                 std::string& error, const Mixer& mixer) {
  std::unique_ptr<ModulePlayer> player(new ModulePlayer());
  Impl& impl = *player->impl_;
  error = CheckModule(bytes, &impl.orders);
  if (!error.empty()) return nullptr;
  impl.MapOrders();
  try {
    // No dither: the same bytes render the same samples on every run.
    const std::map<std::string, std::string> ctls = {{"dither", "0"}};
    impl.module = std::make_unique<openmpt::module_ext>(bytes.data(), bytes.size(), impl.log, ctls);
    impl.module->set_repeat_count(-1);
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = kErrorInvalidModule;
    return nullptr;
  }
  std::istringstream lines(impl.log_text.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) impl.warnings.push_back(line);
  }
  // Whatever the library logs from now on is dropped, not buffered.
  impl.log.rdbuf(nullptr);
  player->SetMixer(mixer);
  return player;
}

std::unique_ptr<ModulePlayer> ModulePlayer::OpenFile(const std::string& path,
                                                     std::string& error, const Mixer& mixer) {
  std::vector<std::uint8_t> bytes;
  error = ReadModuleFile(path, bytes);
  if (!error.empty()) return nullptr;
  return Open(bytes, error, mixer);
}

void ModulePlayer::SetMixer(const Mixer& mixer) {
  openmpt::module& m = *impl_->module;
  m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, mixer.taps);
  m.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                     std::clamp(mixer.stereo_separation, 0, 200));
}

std::size_t ModulePlayer::Render(int rate, std::span<std::int16_t> interleaved, PieceFn after_piece,
                                 void* context) {
  const std::size_t frames = interleaved.size() / 2;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t piece = std::min(kPieceFrames, frames - done);
    const int before = impl_->module->get_current_order();
    const int before_row = impl_->module->get_current_row();
    impl_->ApplySolo();
    const std::size_t got =
        impl_->module->read_interleaved_stereo(rate, piece, interleaved.data() + 2 * done);
    impl_->AfterPiece(before, before_row);
    done += got;
    if (after_piece) after_piece(context, done, Info());
    if (got < piece) break;
  }
  std::fill(interleaved.begin() + static_cast<std::ptrdiff_t>(2 * done),
            interleaved.begin() + static_cast<std::ptrdiff_t>(2 * frames), std::int16_t{0});
  return done;
}

MusicInfo ModulePlayer::Info() const {
  return {static_cast<std::uint16_t>(impl_->module->get_current_order()),
          static_cast<std::uint16_t>(impl_->module->get_current_row())};
}

void ModulePlayer::Describe(MusicInfo at, int rows, SongDetails& details) const {
  openmpt::module& m = *impl_->module;
  details.speed = m.get_current_speed();
  details.tempo = m.get_current_tempo();
  details.channels = std::max(0, m.get_num_channels());
  details.levels.resize(static_cast<std::size_t>(details.channels));
  for (int c = 0; c < details.channels; ++c)
    details.levels[static_cast<std::size_t>(c)] = std::clamp(m.get_current_channel_vu_mono(c), 0.0f, 1.0f);
  // Entries 254 and 255 (and anything past the patterns) hold no pattern.
  const int order = at.position;
  int pattern = order < m.get_num_orders() ? m.get_order_pattern(order) : -1;
  if (pattern < 0 || pattern >= m.get_num_patterns()) pattern = -1;
  details.pattern = pattern;
  rows = std::max(0, rows);
  details.first_row = static_cast<int>(at.row) - rows / 2;
  details.cells.assign(static_cast<std::size_t>(rows), {});
  if (pattern < 0) return;
  const int pattern_rows = m.get_pattern_num_rows(pattern);
  for (int i = 0; i < rows; ++i) {
    const int row = details.first_row + i;
    if (row < 0 || row >= pattern_rows) continue;
    std::vector<std::string>& cells = details.cells[static_cast<std::size_t>(i)];
    cells.reserve(static_cast<std::size_t>(details.channels));
    for (int c = 0; c < details.channels; ++c) cells.push_back(m.format_pattern_row_channel(pattern, row, c));
  }
}

int ModulePlayer::Playing(int& speed, int& tempo, std::span<std::uint8_t> levels) const {
  openmpt::module& m = *impl_->module;
  speed = m.get_current_speed();
  tempo = m.get_current_tempo();
  const int channels = std::max(0, m.get_num_channels());
  for (int c = 0; c < channels && static_cast<std::size_t>(c) < levels.size(); ++c)
    levels[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
        std::lround(std::clamp(m.get_current_channel_vu_mono(c), 0.0f, 1.0f) * 255.0f));
  return channels;
}

void ModulePlayer::SetPosition(std::int16_t n) {
  impl_->module->set_position_order_row(ResolvePosition(impl_->orders, n), 0);
}

void ModulePlayer::SetOrderRow(MusicInfo info) {
  impl_->module->set_position_order_row(info.position, info.row);
}

int ModulePlayer::Channels() const { return std::max(0, impl_->module->get_num_channels()); }

bool ModulePlayer::SetTempoFactor(double factor) {
  if (!(factor >= 0.125 && factor <= 4.0)) return false;
  auto* interactive = static_cast<openmpt::ext::interactive*>(
      impl_->module->get_interface(openmpt::ext::interactive_id));
  if (!interactive) return false;
  interactive->set_tempo_factor(factor);
  return true;
}

bool ModulePlayer::Solo(int channel) {
  impl_->interactive = static_cast<openmpt::ext::interactive*>(
      impl_->module->get_interface(openmpt::ext::interactive_id));
  if (!impl_->interactive) return false;
  impl_->solo = channel;
  impl_->ApplySolo();
  return true;
}

std::string ModulePlayer::NoteInstrument(MusicInfo at, int channel) const {
  openmpt::module& m = *impl_->module;
  if (at.position >= m.get_num_orders() || channel < 0 || channel >= Channels()) return {};
  const int pattern = m.get_order_pattern(at.position);
  if (pattern < 0 || pattern >= m.get_num_patterns() || at.row >= m.get_pattern_num_rows(pattern)) return {};
  const int note = m.get_pattern_row_channel_command(pattern, at.row, channel, openmpt::module::command_note);
  const int instrument =
      m.get_pattern_row_channel_command(pattern, at.row, channel, openmpt::module::command_instrument);
  // Notes are 1 to 120; above them are the cuts and offs.
  if (note < 1 || note > 120 || instrument < 1) return {};
  std::vector<std::string> names = m.get_instrument_names();
  if (names.empty()) names = m.get_sample_names();
  const auto i = static_cast<std::size_t>(instrument - 1);
  if (i >= names.size()) return {};
  return names[i].empty() ? std::string("instrument ") + std::to_string(instrument) : names[i];
}

std::int64_t ModulePlayer::Wraps() const { return impl_->wraps; }

int ModulePlayer::OrderCount() const { return impl_->module->get_num_orders(); }

double ModulePlayer::DurationSeconds() const { return impl_->module->get_duration_seconds(); }

const std::vector<std::string>& ModulePlayer::Warnings() const { return impl_->warnings; }

}  // namespace intro
