#include "main/module_path.h"

#include <system_error>
#include <vector>

#include "main/module_hint.h"

namespace intro {

namespace fs = std::filesystem;

ModuleChoice ChooseModule(const std::optional<std::string>& given, const fs::path& exe,
                          const fs::path& cwd) {
  if (given) return {*given, ModuleHint(*given)};
  std::error_code ec;
  // Anything by that name in the current directory is taken, as before, even
  // one the player will then refuse (unreadable, not a module): the first
  // place found always wins. A dangling link counts as no file.
  const fs::path here = (cwd / kModuleName).lexically_normal();
  if (fs::exists(here, ec)) return {kModuleName, ModuleHint(here.string())};
  std::vector<fs::path> tried = {here};
  if (!exe.empty()) {
    const fs::path installed =
        (exe.parent_path() / ".." / "share" / "intro" / kModuleName).lexically_normal();
    if (fs::exists(installed, ec)) return {installed.string(), ModuleHint(installed.string())};
    tried.push_back(installed);
  }
  std::string hint = tried.size() == 1 ? "intro: the module tried was" : "intro: the modules tried were";
  for (std::size_t i = 0; i < tried.size(); ++i) hint += (i == 0 ? " " : " and ") + tried[i].string();
  hint += "; choose another with --module FILE";
  return {kModuleName, hint};
}

ModuleChoice ChooseModule(const std::optional<std::string>& given) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);  // empty without /proc
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd = ".";
  return ChooseModule(given, exe, cwd);
}

}  // namespace intro
