// Writes the fuzz seed corpus into the directory given: small valid modules
// (8- and 16-bit samples, skip and end markers, pattern breaks) and a few
// that stop short.
#include <filesystem>
#include <iostream>

#include "music/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds DIR\n";
    return 2;
  }
  namespace fixtures = intro::fixtures;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  auto put = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    fixtures::WriteFile(dir / name, bytes);
  };
  const auto plain = s3m::Write(fixtures::Song({0, 1}, 2));
  put("plain.s3m", plain);
  put("wide.s3m", s3m::Write(fixtures::Song({0}, 1, true)));
  put("markers.s3m", s3m::Write(fixtures::FastSong({0, 254, 1, 255, 0, 255}, 8, 2)));
  put("all_end.s3m", s3m::Write(fixtures::Song({255, 255}, 1)));
  put("short.s3m", std::vector<std::uint8_t>(plain.begin(), plain.begin() + plain.size() / 2));
  put("header.s3m", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 0x60));
  return 0;
}
