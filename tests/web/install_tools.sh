#!/usr/bin/env bash
# install_tools.sh DIR -- puppeteer-core for the web test, at the version the
# lock file pins, installed with npm into DIR/node_modules (in the build tree,
# never committed). Does nothing when that version is already there.
# INTRO_NO_INSTALL=1: only checks that it is (exit 1, saying so, when not).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?usage: install_tools.sh DIR}"
want="$(node -p "require('$here/package-lock.json').packages['node_modules/puppeteer-core'].version")"
have="$(node -p "try { require('$dir/node_modules/puppeteer-core/package.json').version } catch { '' }")"
[[ $have == "$want" ]] && exit 0
if [[ ${INTRO_NO_INSTALL:-} == 1 ]]; then
  echo "install_tools.sh: puppeteer-core $want is not installed in $dir/node_modules; ./test.sh installs it" >&2
  exit 1
fi
mkdir -p "$dir"
cp "$here/package.json" "$here/package-lock.json" "$dir/"
echo "install_tools.sh: installing puppeteer-core $want into $dir/node_modules" >&2
(cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
