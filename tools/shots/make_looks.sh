#!/usr/bin/env bash
# make_looks.sh -- remakes the README's pictures of the looks: the window,
# fullscreen on an Xvfb of each size, paused on the landscape at 0:34
# with a fixed seed, as --look sharp and --look crt show it:
#   docs/look-sharp-WxH.png, docs/look-crt-WxH.png for 1280x960, 1920x1080
#   and 3200x2400 (auto is crt at 3200x2400 and sharp at the others), and
#   docs/looks.png: the same 640 x 480 part of the 3200x2400 pictures, sharp
#   beside crt.
#
# Usage: tools/shots/make_looks.sh [BUILD_DIR [OUT_DIR]]   (default: build docs)
# Needs BUILD_DIR/intro, BUILD_DIR/brutku.s3m, BUILD_DIR's beam_lines_tool
# (the window test's), Xvfb, xdotool and ffmpeg.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
docs=${2:-$root/docs}
intro=$build/intro
module=$build/brutku.s3m
tool=$build/tests/platform/beam_lines_tool
for need in "$intro" "$module" "$tool"; do
  [ -e "$need" ] || { echo "make_looks: $need is missing; build the project first" >&2; exit 1; }
done
for t in Xvfb xdotool ffmpeg; do
  command -v "$t" >/dev/null || { echo "make_looks: $t is missing" >&2; exit 1; }
done

tmp=$(mktemp -d)
source "$root/tools/xvfb.sh"
trap 'stop_xvfb; rm -rf "$tmp"' EXIT

for size in 1280x960 1920x1080 3200x2400; do
  start_xvfb "$tmp" "$size" -fbdir "$tmp"
  for look in sharp crt; do
    SDL_AUDIODRIVER=dummy "$intro" --module "$module" --no-sound --seed 12:34:56.78 --fullscreen \
      --paused --start-at 34 --look "$look" --renderer cpu >/dev/null 2>&1 &
    show=$!
    timeout 60 xdotool search --sync --onlyvisible --pid "$show" >/dev/null
    sleep 2  # the paused frame, drawn again and again
    cp "$tmp/Xvfb_screen0" "$tmp/screen.xwd"
    kill "$show"
    wait "$show" 2>/dev/null || true
    "$tool" "$tmp/screen.xwd" --ppm "$tmp/screen.ppm"
    ffmpeg -loglevel error -y -i "$tmp/screen.ppm" "$docs/look-$look-$size.png"
    echo "make_looks: $docs/look-$look-$size.png" >&2
  done
  stop_xvfb
done
ffmpeg -loglevel error -y -i "$docs/look-sharp-3200x2400.png" -i "$docs/look-crt-3200x2400.png" \
  -filter_complex "[0]crop=640:480:1280:960[a];[1]crop=640:480:1280:960[b];[a][b]hstack" "$docs/looks.png"
echo "make_looks: $docs/looks.png" >&2
