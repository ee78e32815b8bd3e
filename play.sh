#!/usr/bin/env bash
# Plays the intro: installs and builds whatever is missing, then runs it with
# the module the build composed (unless --module names another). Options go
# to intro; paths in them are taken from where you are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${INTRO_BUILD_DIR:-$here/build}"
"$here/tools/bootstrap.sh" intro >&2
for arg in "$@"; do
  [[ $arg == --module ]] && exec "$build_dir/intro" "$@"
done
exec "$build_dir/intro" --module "$build_dir/brutku.s3m" "$@"
