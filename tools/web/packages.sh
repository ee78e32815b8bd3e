#!/usr/bin/env bash
# packages.sh -- prints the Debian packages that the web build and its test
# need, one a line: the compiler, the browser, the tools that fetch and build
# libopenmpt's source package, node and npm for the test's puppeteer-core.
# A command that is already there from elsewhere (node and npm from another
# repository, say) is not asked for again.
set -euo pipefail
echo emscripten
echo chromium
echo dpkg-dev
echo ca-certificates
command -v node >/dev/null 2>&1 || echo nodejs
command -v npm >/dev/null 2>&1 || echo npm
