// render_main.cpp -- renders a module to a 48 kHz stereo WAV through the
// program's own player, for listening to the soundtrack away from the show.
//   brutku_render IN.s3m OUT.wav            the song once through from order 0
//   brutku_render IN.s3m OUT.wav --show     as the show drives it: a jump to 3 at
//                                           once, to 8 after 2.3 s, on to 2 s
//                                           into order 16
//   brutku_render IN.s3m OUT.wav --from N   from order N to the song's end
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/module_player.h"
#include "record/wav_writer.h"

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 480;  // 10 ms

int Fail(const std::string& what) {
  std::fprintf(stderr, "brutku_render: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool show = argc == 4 && std::strcmp(argv[3], "--show") == 0;
  const bool from = argc == 5 && std::strcmp(argv[3], "--from") == 0;
  if (argc != 3 && !show && !from) {
    std::fprintf(stderr, "usage: %s IN.s3m OUT.wav [--show | --from N]\n", argv[0]);
    return 2;
  }
  std::string error;
  const auto player = intro::ModulePlayer::OpenFile(argv[1], error);
  if (!player) return Fail(error);
  for (const std::string& w : player->Warnings()) std::fprintf(stderr, "warning: %s\n", w.c_str());
  intro::WavWriter wav;
  if (!wav.Open(argv[2], kRate, 2)) return Fail(wav.error());

  double seconds = player->DurationSeconds();
  if (show) {
    player->SetPosition(3);
    seconds = 1e9;
  } else if (from) {
    const int n = std::atoi(argv[4]);
    player->SetPosition(static_cast<std::int16_t>(n));
    seconds = player->DurationSeconds() * (player->OrderCount() - n) / player->OrderCount();
  }
  std::vector<std::int16_t> block(2 * kBlock);
  bool jumped = false;
  double t = 0, end_at = seconds;
  while (t < end_at) {
    player->Render(kRate, block);
    if (!wav.Write(block)) break;
    t += static_cast<double>(kBlock) / kRate;
    if (show && !jumped && t >= 2.3) {
      player->SetPosition(8);
      jumped = true;
    }
    if (show && player->Info().position == 16 && end_at > t + 2.0) end_at = t + 2.0;
  }
  return wav.Close() ? 0 : Fail(wav.error());
}
