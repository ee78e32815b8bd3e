/*
 * Encodes the screen and its palette as an indexed PNG, then tries numbered names until one can be
 * newly created. The counter lives in the object, so a later call resumes there instead of probing
 * from 1.
 */
#include "main/screenshot.h"

#include <cstdio>
#include <vector>

#include "record/output_file.h"
#include "record/png_writer.h"

namespace intro {

std::optional<std::string> PngScreenshots::Save(std::span<const std::uint8_t, kScreenBytes> screen,
                                                const DacPalette& palette, std::string& error) {
  const std::vector<std::uint8_t> png =
      EncodeIndexedPng(screen, kWidth, kHeight, ExpandDacPalette(palette), PngSettings{}, error);
  if (png.empty()) return {};
  for (; next_ <= 99999; ++next_) {
    char name[32];
    std::snprintf(name, sizeof name, "intro-%04d.png", next_);
    const std::filesystem::path path = dir_ / name;
    switch (WriteNewFile(path.string(), png, error)) {
      case NewFile::Exists:
        continue;
      case NewFile::Written: {
        // The return skips the loop's own increment. With 0001 and 0002 taken, 0003 is written and
        // next_ becomes 4.
        ++next_;
        std::error_code ec;
        const std::filesystem::path shown = std::filesystem::absolute(path, ec).lexically_normal();
        return (ec ? path : shown).string();
      }
      case NewFile::Failed:
        return {};
    }
  }
  error = "intro-0001.png to intro-99999.png are all taken in " + dir_.string();
  return {};
}

}  // namespace intro
