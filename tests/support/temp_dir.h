// temp_dir.h -- the tests' one temporary folder: new and empty, under
// GoogleTest's temporary directory, removed with all it holds at the end of
// its scope.
#pragma once

#include <filesystem>
#include <string>

namespace intro::test {

// A new, empty directory PREFIX_XXXXXX under the test's temporary directory,
// left in place. Throws when it cannot be made, which fails the test.
std::filesystem::path MakeTempDir(const std::string& prefix);

// MakeTempDir's directory, removed with all it holds at the end of the scope.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& prefix = "intro_test") : path(MakeTempDir(prefix)) {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace intro::test
