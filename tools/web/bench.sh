#!/usr/bin/env bash
# bench.sh [bench.mjs options] -- builds the site (web.sh --build-only),
# installs puppeteer-core into build-web/test-tools, and prints the web
# figures: the off-line run as a multiple of real time, the first frame after
# the click, the site's size. E.g. `tools/web/bench.sh --screenshot docs/web.png
# --at 2 --size 640x400` also saves the page 2 s into the show.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web_dir="${INTRO_WEB_BUILD_DIR:-$here/build-web}"
"$here/web.sh" --build-only
"$here/tests/web/install_tools.sh" "$web_dir/test-tools"
exec node "$here/tools/web/bench.mjs" --site "$web_dir/site" --tools "$web_dir/test-tools" "$@"
