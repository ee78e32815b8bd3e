#include "main/module_hint.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "music/module_check.h"

namespace intro {

namespace {

// What stands at the path when the player refuses it unread, in the words of
// today ("a directory"), or "" for a file it reads.
std::string WhatIsThere(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "a directory, not a file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe), not a file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxModuleBytes)
    return "a file of over 64 MB, larger than any module";
  return {};
}

}  // namespace

std::string ModuleHint(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  const std::string what = WhatIsThere(path);
  return "intro: the module tried was " + full.lexically_normal().string() +
         (what.empty() ? "" : ", " + what) + "; choose another with --module FILE";
}

}  // namespace intro
