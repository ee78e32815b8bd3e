#!/usr/bin/env bash
# Plays the intro: installs and builds whatever is missing, then runs it from
# the build directory, where the build leaves brutku.s3m. Options go to intro.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/bootstrap.sh" >&2
cd "${INTRO_BUILD_DIR:-$here/build}"
exec ./intro "$@"
