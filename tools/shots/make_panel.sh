#!/usr/bin/env bash
# make_panel.sh -- remakes docs/panel.png: the window under an Xvfb of its
# own, paused in the landscape with the panel and the song's pattern open and
# a feedback line showing, taken with the pointer moved off the window so
# that no cursor is in the picture.
#
# Usage: tools/shots/make_panel.sh [BUILD_DIR [OUT_DIR]]   (default: build docs)
# Needs BUILD_DIR/intro, BUILD_DIR/brutku.s3m, Xvfb, xdotool and ffmpeg (x11grab).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
docs=${2:-$root/docs}
for need in "$build/intro" "$build/brutku.s3m"; do
  [ -e "$need" ] || { echo "make_panel: $need is missing; build the project first" >&2; exit 1; }
done
for tool in Xvfb xdotool ffmpeg; do
  command -v "$tool" >/dev/null || { echo "make_panel: $tool is missing" >&2; exit 1; }
done

tmp=$(mktemp -d)
source "$root/tools/xvfb.sh"
show=""
cleanup() {
  [ -n "$show" ] && kill "$show" 2>/dev/null
  stop_xvfb
  rm -rf "$tmp"
}
trap cleanup EXIT
# The screen larger than the window: the pointer can rest outside it.
start_xvfb "$tmp" 1280x1024

# The dummy sound driver, so the panel has a sync value to tell.
SDL_AUDIODRIVER=dummy "$build/intro" --module "$build/brutku.s3m" --seed 12:34:56.78 \
  --start-at 29 --paused --info --volume 100 >/dev/null 2>"$tmp/log" &
show=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$show" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "make_panel: no window: $(cat "$tmp/log")" >&2; exit 1; }
xdotool mousemove --sync 1279 1023
sleep 1
# The show's own window (a probe of the display may have come and gone first).
window=$(xdotool search --onlyvisible --pid "$show" | tail -1)
xdotool key --window "$window" i  # the song's pattern too
xdotool key --window "$window" minus  # a feedback line: volume 90 %
sleep 0.5
mkdir -p "$docs"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The window's own pixels, the pointer not drawn (and away from it anyway).
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" \
  -i "$DISPLAY+$X,$Y" -frames:v 1 -map_metadata -1 -fflags +bitexact "$docs/panel.png"
xdotool key --window "$window" q 2>/dev/null || true  # the window may be gone before xdotool is done
wait "$show" || true
show=""
echo "make_panel: $docs/panel.png" >&2
