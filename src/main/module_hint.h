// module_hint.h -- the line that follows "MIDAS Error: ..." when the song
// cannot be played: which file was tried, and how to choose another.
#pragma once

#include <string>

namespace intro {

// "intro: the module tried was /abs/dir/brutku.s3m; choose another with --module FILE"
std::string ModuleHint(const std::string& path);

}  // namespace intro
