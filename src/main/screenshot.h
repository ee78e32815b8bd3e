// screenshot.h -- F12's pictures: the frame on screen as a 320 x 200
// palette-indexed PNG, the same bytes a recording writes for that frame,
// named intro-0001.png, intro-0002.png, ... in one directory.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/screen.h"
#include "show/viewer.h"

namespace intro {

class PngScreenshots final : public Screenshots {
 public:
  explicit PngScreenshots(std::filesystem::path dir = ".") : dir_(std::move(dir)) {}

  // Takes the lowest free number not below the last one taken (the name is
  // created exclusively, so no file is ever overwritten) and returns the
  // file's absolute path; nullopt, with a message in error, when it cannot
  // be written or intro-0001.png to intro-99999.png are all taken.
  std::optional<std::string> Save(std::span<const std::uint8_t, kScreenBytes> screen,
                                  const DacPalette& palette, std::string& error) override;

 private:
  std::filesystem::path dir_;
  int next_ = 1;
};

}  // namespace intro
