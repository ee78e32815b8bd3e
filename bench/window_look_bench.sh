#!/usr/bin/env bash
# window_look_bench.sh [BUILD_DIR] -- what the window costs with each look
# (not a test): the whole program's CPU (user + system, /usr/bin/time) over
# 15 s of the show from the landscape at 70 Hz, on an Xvfb (the CPU path, as
# on any display without direct rendering), in the 960 x 720 window and
# fullscreen at 1280 x 960 and 1600 x 1200, with --look sharp and crt; the
# sound is mixed and handed to SDL's dummy driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tmp=$(mktemp -d)
source "$root/tools/xvfb.sh"
trap 'stop_xvfb; rm -rf "$tmp"' EXIT
seconds=15
for screen in 1280x960 1600x1200; do
  start_xvfb "$tmp" "$screen"
  for where in window fullscreen; do
    [[ $where == window && $screen != 1280x960 ]] && continue
    for look in sharp crt; do
      args=(--module "$build/brutku.s3m" --seed 12:34:56.78 --start-at landscape --look "$look")
      [[ $where == fullscreen ]] && args+=(--fullscreen)
      SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S %e" -o "$tmp/time" \
        timeout -s INT "$seconds" "$build/intro" "${args[@]}" >/dev/null 2>&1 || true
      read -r user sys wall < <(tail -1 "$tmp/time")
      size=$([[ $where == window ]] && echo 960x720 || echo "$screen")
      awk -v u="$user" -v s="$sys" -v w="$wall" -v what="$size $look" \
        'BEGIN { printf "window look: %s: %.1f %% of a core (%.2f s user, %.2f s system in %.1f s)\n", what, 100 * (u + s) / w, u, s, w }'
    done
  done
  stop_xvfb
done
