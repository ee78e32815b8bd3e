// endless_song.cpp -- `web_endless_song FILE` writes a small module with
// which the show cannot end: twelve short order entries, so the song wraps
// round long before the order position the landscape waits for.
#include <cstdio>
#include <exception>
#include <vector>

#include "music/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_endless_song FILE\n");
    return 2;
  }
  try {
    std::vector<std::uint8_t> orders;
    for (int i = 0; i < 12; ++i) orders.push_back(static_cast<std::uint8_t>(i % 3));
    intro::fixtures::WriteFile(argv[1], s3m::Write(intro::fixtures::FastSong(orders, 8)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_endless_song: %s\n", e.what());
    return 1;
  }
  return 0;
}
