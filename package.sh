#!/usr/bin/env bash
# Builds the Debian package build/intro_<version>_<arch>.deb: installs what is
# missing (the build's packages, and dpkg-dev and file, which find the
# package's dependencies), builds what the package holds and packs it with
# CPack; then checks it with lintian when lintian is installed.
# Install it with: sudo apt-get install ./build/intro_*.deb
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${INTRO_BUILD_DIR:-$here/build}"
if grep -qE '^INTRO_(SANITIZE|TSAN):BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  echo "package.sh: $build_dir is a sanitizer build; name a release build with INTRO_BUILD_DIR" >&2
  exit 1
fi
INTRO_EXTRA_PACKAGES="dpkg-dev file ${INTRO_EXTRA_PACKAGES:-}" \
  "$here/tools/bootstrap.sh" intro soundtrack_module icon package_files >&2
rm -f "$build_dir"/intro_*.deb
(cd "$build_dir" && cpack --config CPackConfig.cmake >&2)
deb=("$build_dir"/intro_*.deb)
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "${deb[0]}" >&2
else
  echo "lintian is not installed; to check the package: apt-get install lintian" >&2
fi
echo "${deb[0]}"
