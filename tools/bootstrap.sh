#!/usr/bin/env bash
# bootstrap.sh [TARGET...] -- installs the Debian packages the build needs
# (only those missing; INTRO_EXTRA_PACKAGES names more), then configures and
# builds the targets (all when none is named) into build/. A build of
# everything is for the test suite: it also installs what only the tests use.
# INTRO_PACKAGES_ONLY=1: the packages only. Used by play.sh, test.sh, web.sh and CI.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${INTRO_BUILD_DIR:-$here/build}"

packages=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libopenmpt-dev libpng-dev
          googletest libgtest-dev libbenchmark-dev libxmp-dev
          libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ${INTRO_EXTRA_PACKAGES:-})
# The tests also compare the committed font table with the console font,
# check the installed manual page and menu entry with Debian's own tools, and
# take the window away from a show on an Xvfb of their own (xdotool, xkill).
test_packages=(console-data man-db desktop-file-utils xvfb xdotool x11-utils)
# And the web test builds the site and plays it in chromium.
mapfile -t web_packages < <("$here/tools/web/packages.sh")
test_packages+=("${web_packages[@]}")
if (($# == 0)); then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}" >&2
  cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
  if [[ $(id -u) -eq 0 ]]; then
    sudo_cmd=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "Cannot install packages: not root and no sudo. Run as root:" >&2
    echo "  apt-get update && ${cmd[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! { "${sudo_cmd[@]}" apt-get update -qq && "${sudo_cmd[@]}" "${cmd[@]}"; }; then
    echo "Package installation failed. Run as root:" >&2
    echo "  apt-get update && ${cmd[*]}" >&2
    exit 1
  fi
fi

[[ ${INTRO_PACKAGES_ONLY:-} == 1 ]] && exit 0  # web.sh: the packages, no build

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"
