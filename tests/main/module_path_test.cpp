// Which song the program plays when none is named, and what it says when there is none.
#include "main/module_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "main/module_hint.h"
#include "support/temp_dir.h"

namespace intro {
namespace {

namespace fs = std::filesystem;

// A scratch tree: PREFIX/bin/intro (never run, only named), PREFIX/share/intro/,
// and a separate working directory.
class ModulePath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "intro");
    fs::create_directories(root / "cwd");
    exe = root / "prefix" / "bin" / "intro";
    installed = root / "prefix" / "share" / "intro" / "brutku.s3m";
  }
  static void Touch(const fs::path& p) { std::ofstream(p) << "song"; }

  test::TempDir temp{"module_path"};
  const fs::path& root = temp.path;
  fs::path exe, installed;
};

TEST_F(ModulePath, CurrentDirectoryFirstThenBesideTheProgram) {
  const fs::path cwd = root / "cwd";
  Touch(installed);
  ModuleChoice c = ChooseModule(std::nullopt, exe, cwd);
  EXPECT_EQ(c.path, installed.string());
  EXPECT_EQ(c.error_hint, ModuleHint(installed.string()));

  // One in the current directory wins, under the same relative name as always.
  Touch(cwd / "brutku.s3m");
  c = ChooseModule(std::nullopt, exe, cwd);
  EXPECT_EQ(c.path, "brutku.s3m");
  EXPECT_EQ(c.error_hint, ModuleHint((cwd / "brutku.s3m").string()));

  // Even a directory by that name: the player refuses it as before, rather
  // than another song playing silently.
  fs::remove(cwd / "brutku.s3m");
  fs::create_directory(cwd / "brutku.s3m");
  EXPECT_EQ(ChooseModule(std::nullopt, exe, cwd).path, "brutku.s3m");
}

TEST_F(ModulePath, AGivenModuleIsUsedAsGivenWithoutSearching) {
  Touch(root / "cwd" / "brutku.s3m");
  Touch(installed);
  for (const std::string given : {"other.s3m", "/no/such/song.s3m", "brutku.s3m"}) {
    const ModuleChoice c = ChooseModule(given, exe, root / "cwd");
    EXPECT_EQ(c.path, given);
    EXPECT_EQ(c.error_hint, ModuleHint(given));
  }
}

TEST_F(ModulePath, TheInstalledPathIsResolvedFromTheProgramsDirectory) {
  // A program reached through ../ still finds PREFIX/share, not a sibling of "..".
  const fs::path odd = root / "prefix" / "bin" / ".." / "bin" / "intro";
  Touch(installed);
  EXPECT_EQ(ChooseModule(std::nullopt, odd, root / "cwd").path, installed.string());
}

TEST_F(ModulePath, NoSongNamesEveryPlaceTried) {
  const fs::path cwd = root / "cwd";
  const ModuleChoice c = ChooseModule(std::nullopt, exe, cwd);
  EXPECT_EQ(c.path, "brutku.s3m") << "the player reports it missing, as before";
  EXPECT_EQ(c.error_hint, "intro: the modules tried were " + (cwd / "brutku.s3m").string() +
                              " and " + installed.string() + "; choose another with --module FILE");
  // Without /proc the program's place is unknown: only the current directory is named.
  EXPECT_EQ(ChooseModule(std::nullopt, {}, cwd).error_hint,
            ModuleHint((cwd / "brutku.s3m").string()));
  // A dangling link in the current directory is no song.
  fs::create_symlink(root / "gone.s3m", cwd / "brutku.s3m");
  EXPECT_EQ(ChooseModule(std::nullopt, exe, cwd).error_hint, c.error_hint);
}

}  // namespace
}  // namespace intro
