// module_hint.h -- the line that follows "MIDAS Error: ..." when the song
// cannot be played: which file was tried, and how to choose another.
#pragma once

#include <string>

namespace intro {

// "intro: the module tried was /abs/dir/brutku.s3m; choose another with --module FILE";
// what the player refuses unread is named: "... /abs/dir/x.s3m, a directory,
// not a file; choose ...". The file is looked at when the hint is made.
std::string ModuleHint(const std::string& path);

}  // namespace intro
