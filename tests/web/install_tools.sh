#!/usr/bin/env bash
# install_tools.sh DIR -- puppeteer-core for the web test, at the version the
# lock file pins, installed with npm into DIR/node_modules (in the build tree,
# never committed). Does nothing when that version is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?usage: install_tools.sh DIR}"
mkdir -p "$dir"
want="$(node -p "require('$here/package-lock.json').packages['node_modules/puppeteer-core'].version")"
have="$(node -p "try { require('$dir/node_modules/puppeteer-core/package.json').version } catch { '' }")"
[[ $have == "$want" ]] && exit 0
cp "$here/package.json" "$here/package-lock.json" "$dir/"
echo "install_tools.sh: installing puppeteer-core $want into $dir/node_modules" >&2
(cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
