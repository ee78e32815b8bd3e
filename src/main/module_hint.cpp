/*
 * Builds the one-line hint that names the module file by its absolute, tidied path, whether or not
 * it exists.
 */
#include "main/module_hint.h"

#include <filesystem>
#include <system_error>

namespace intro {

std::string ModuleHint(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  return "intro: the module tried was " + full.lexically_normal().string() +
         "; choose another with --module FILE";
}

}  // namespace intro
