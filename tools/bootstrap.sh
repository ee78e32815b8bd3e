#!/usr/bin/env bash
# bootstrap.sh [TARGET...] -- installs the Debian packages the build needs
# (only those missing; INTRO_EXTRA_PACKAGES names more), then configures and
# builds the targets (all when none is named) into build/. A build of
# everything is for the test suite: it also installs what only the tests use,
# and makes what the web test needs beside the packages (libopenmpt for wasm
# and puppeteer-core, in build/web/), so that ctest itself installs nothing.
# INTRO_PACKAGES_ONLY=1: the packages only. INTRO_NO_INSTALL=1: missing
# packages are named and refused (exit 1), never installed (the test steps). INTRO_CMAKE_OPTIONS: settings
# (-DNAME=VALUE ...) on top of -DCMAKE_BUILD_TYPE=Release; a build folder made
# with other values of them is configured again. Used by play.sh, test.sh,
# web.sh and CI.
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
  if [[ ${INTRO_NO_INSTALL:-} == 1 ]]; then
    echo "bootstrap.sh: missing packages: ${missing[*]}; ./test.sh (or tools/bootstrap.sh) installs them" >&2
    exit 1
  fi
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

# The build folder is configured (again) when it is new or holds other values
# of the settings asked for than these.
settings=(-DCMAKE_BUILD_TYPE=Release ${INTRO_CMAKE_OPTIONS:-})
cache="$build_dir/CMakeCache.txt"
configure=0
[[ -f $build_dir/build.ninja && -f $cache ]] || configure=1
for s in "${settings[@]}"; do
  if [[ ! $s =~ ^-D([A-Za-z_][A-Za-z0-9_]*)(:[A-Z]+)?=(.*)$ ]]; then
    echo "bootstrap.sh: INTRO_CMAKE_OPTIONS takes -DNAME=VALUE settings, not '$s'" >&2
    exit 2
  fi
  name=${BASH_REMATCH[1]} value=${BASH_REMATCH[3]}
  ((configure)) && continue
  have=$(sed -nE "s/^${name}(:[A-Z]+)?=(.*)$/\2/p" "$cache" | head -n1)
  if [[ $have != "$value" ]]; then
    echo "bootstrap.sh: $build_dir has $name=${have:-(unset)}, configuring it with $name=$value" >&2
    configure=1
  fi
done
if ((configure)); then
  generator=$(sed -nE 's/^CMAKE_GENERATOR:INTERNAL=(.*)$/\1/p' "$cache" 2>/dev/null || true)
  if [[ -n $generator && $generator != Ninja ]]; then
    echo "bootstrap.sh: $build_dir was made with the $generator generator; remove it or name another with INTRO_BUILD_DIR" >&2
    exit 1
  fi
  cmake -S "$here" -B "$build_dir" -G Ninja "${settings[@]}" >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"

if (($# == 0)); then
  NODE_PATH="${NODE_PATH:-/usr/share/nodejs}" "$here/tools/web/build_libopenmpt.sh" "$build_dir/web/libopenmpt"
  "$here/tests/web/install_tools.sh" "$build_dir/web/test-tools"
fi
