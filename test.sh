#!/usr/bin/env bash
# Runs the whole test suite: installs and builds whatever is missing first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The web test's packages (emscripten, chromium, the libopenmpt source's tools) too.
INTRO_EXTRA_PACKAGES="${INTRO_EXTRA_PACKAGES:-} $("$here/tools/web/packages.sh" | tr '\n' ' ')" \
  "$here/tools/bootstrap.sh"
cd "${INTRO_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j"$(nproc)" "$@"
