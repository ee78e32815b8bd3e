#!/usr/bin/env bash
# Runs the whole test suite: installs and builds whatever is missing first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/bootstrap.sh"
cd "${INTRO_BUILD_DIR:-$here/build}"
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
