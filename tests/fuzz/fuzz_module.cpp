// Any bytes through the module check and, when they pass, the library: load,
// render, jump, render. The check must read only inside the bytes and every
// refusal must carry a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/module_check.h"
#include "music/module_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string error;
  const auto player = intro::ModulePlayer::Open(bytes, error);
  if (!player) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> orders;
  if (!intro::CheckModule(bytes, &orders).empty()) std::abort();
  std::int16_t out[2 * 512];
  player->Render(48000, out);
  player->SetPosition(static_cast<std::int16_t>(size > 0 ? data[size - 1] : 0));
  const intro::MusicInfo info = player->Info();
  // An index into the order list, which a file may make longer than 256.
  if (info.position >= orders.size()) std::abort();
  player->Render(48000, out);
  return 0;
}
