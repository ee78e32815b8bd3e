// module_path.h -- which song file the show plays. A --module FILE is used as
// given. Without one: brutku.s3m in the current directory, exactly as a
// relative name opens it; else the copy installed beside the program,
// EXE_DIR/../share/intro/brutku.s3m, where EXE_DIR is the directory of the
// executable's own resolved location (so a moved install still finds its song).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace intro {

// The song's file name, wherever it is looked for (the page fetches it beside itself).
inline constexpr char kModuleName[] = "brutku.s3m";

struct ModuleChoice {
  std::string path;  // what the player opens
  // The line that follows "MIDAS Error: ..." when the song cannot be played:
  // ModuleHint(path) for a file given or found; when none was found (path is
  // then the current directory's name, so the player reports it missing as
  // before), every place tried.
  std::string error_hint;
};

// exe: the program's resolved location (empty when unknown: only the current
// directory is tried); cwd: the current directory, used to test for the file
// and to name it in the message.
ModuleChoice ChooseModule(const std::optional<std::string>& given, const std::filesystem::path& exe,
                          const std::filesystem::path& cwd);

// ChooseModule for this process: /proc/self/exe and the current directory.
ModuleChoice ChooseModule(const std::optional<std::string>& given);

}  // namespace intro
