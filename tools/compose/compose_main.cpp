// compose_main.cpp -- writes the soundtrack module: brutku_compose OUT.s3m
#include <cstdio>
#include <exception>
#include <fstream>

#include "song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.s3m\n", argv[0]);
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = compose::SoundtrackBytes();
  } catch (const std::exception& e) {  // a slip in the score or a module the format cannot hold
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
