#!/usr/bin/env bash
# web.sh [--port N] [--build-only] [--site-url URL] -- the show in a browser:
# installs what is missing (emscripten, chromium, the tools for libopenmpt's
# Debian source), builds the site into build-web/site/ and serves it at
# http://localhost:8000/ (loopback only) until Ctrl+C. The site is static: any
# web host serves it. --site-url: the address it will have there (http:// or
# https://), which a shared link's preview tags need whole; without it they
# are relative.
#
# INTRO_WEB_BUILD_DIR: the web build folder (default build-web/).
# INTRO_WEB_SONG: the composed brutku.s3m to put on the site, and
# INTRO_WEB_POSTER the page's poster (poster.png), INTRO_WEB_ICONS the folder
# of the icons (intro.png, intro-192.png, intro-512.png); without them the
# desktop build (INTRO_BUILD_DIR, default build/) composes the song and
# records the poster and the icons.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
web_dir="${INTRO_WEB_BUILD_DIR:-$here/build-web}"

port=8000
build_only=0
site_url=
usage() { echo "usage: ./web.sh [--port N] [--build-only] [--site-url URL]"; }
while (($#)); do
  case $1 in
    --port)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ && $2 -ge 1 && $2 -le 65535 ]] ||
        { echo "web.sh: --port takes a port number from 1 to 65535" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    --build-only) build_only=1; shift ;;
    --site-url)
      # The same rule as tools/web/make_site.cmake's: a folder's address.
      host='([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])'
      path="[A-Za-z0-9._~!\$&'()*+,=:@%/-]*"
      [[ $# -ge 2 && $2 =~ ^https?://$host(:[0-9]+)?(/$path)?$ ]] ||
        { echo "web.sh: --site-url takes the site's http:// or https:// address (a host, a port and a path; no query, fragment, space or quote)" >&2; exit 2; }
      site_url=$2
      shift 2
      ;;
    -h|--help) usage; exit 0 ;;
    *) echo "web.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

packages="$("$here/tools/web/packages.sh" | tr '\n' ' ')"
if [[ -n ${INTRO_WEB_SONG:-} && -n ${INTRO_WEB_POSTER:-} ]]; then
  INTRO_EXTRA_PACKAGES="$packages" INTRO_PACKAGES_ONLY=1 "$here/tools/bootstrap.sh"
  song="$INTRO_WEB_SONG"
  poster="$INTRO_WEB_POSTER"
  icons="${INTRO_WEB_ICONS:-$(dirname "$poster")}"
else
  # The desktop build composes the song (and brings libopenmpt-dev, whose
  # version the web build's libopenmpt follows) and records the poster.
  INTRO_EXTRA_PACKAGES="$packages" "$here/tools/bootstrap.sh" soundtrack_module icon >&2
  song="${INTRO_BUILD_DIR:-$here/build}/brutku.s3m"
  poster="${INTRO_BUILD_DIR:-$here/build}/poster.png"
  icons="${INTRO_BUILD_DIR:-$here/build}"
fi
[[ -f $song ]] || { echo "web.sh: no composed song at $song" >&2; exit 1; }
[[ -f $poster ]] || { echo "web.sh: no poster at $poster" >&2; exit 1; }
for icon in intro.png intro-192.png intro-512.png; do
  [[ -f $icons/$icon ]] || { echo "web.sh: no icon $icon in $icons" >&2; exit 1; }
done

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # emscripten's own node modules
"$here/tools/web/build_libopenmpt.sh" "$web_dir/libopenmpt"

if [[ ! -f $web_dir/build.ninja ]] ||
   ! grep -qxF "INTRO_SONG:FILEPATH=$song" "$web_dir/CMakeCache.txt" 2>/dev/null ||
   ! grep -qxF "INTRO_POSTER:FILEPATH=$poster" "$web_dir/CMakeCache.txt" 2>/dev/null ||
   ! grep -qxF "INTRO_ICONS:PATH=$icons" "$web_dir/CMakeCache.txt" 2>/dev/null ||
   ! grep -qxF "INTRO_SITE_URL:STRING=$site_url" "$web_dir/CMakeCache.txt" 2>/dev/null; then
  emcmake cmake -S "$here" -B "$web_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DINTRO_OPENMPT_WASM="$web_dir/libopenmpt" -DINTRO_SONG="$song" -DINTRO_POSTER="$poster" \
    -DINTRO_ICONS="$icons" -DINTRO_SITE_URL="$site_url" >/dev/null
fi
cmake --build "$web_dir"

site="$web_dir/site"
bytes=$(find "$site" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "web.sh: site in $site: $(find "$site" -type f -printf '%f ') ($bytes bytes)" >&2
((build_only)) && exit 0
exec node "$here/tools/web/serve.mjs" "$site" --port "$port"
