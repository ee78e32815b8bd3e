#!/usr/bin/env bash
# look_window_test.sh INTRO MODULE TOOL -- the CRT look in the window, on a
# 1600 x 1200 Xvfb of the test's own, fullscreen, paused on the landscape's
# first frame with a fixed seed (TOOL: beam_lines_tool, which reads Xvfb's screen):
#   --look crt: the rows' mean brightness has a strong component at 400
#     cycles per picture height (at least 50 times its neighbourhood) and the
#     picture's column peaks 400 times; the GPU path (--renderer gpu) shows
#     the CPU path's pixels exactly;
#   C, C: auto (still beam lines at 1200 px high), then sharp: no such
#     component (at most 5) and no peaks from beam lines.
set -euo pipefail
intro="$1"
module="$2"
tool="$3"
for t in Xvfb xdotool; do
  command -v "$t" >/dev/null || { echo "FAIL: $t is missing (apt-get install xvfb xdotool)" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/look_window_test.XXXXXX")"
source "$(dirname "$0")/../../tools/xvfb.sh"
show=""
cleanup() {
  [[ -n $show ]] && kill "$show" 2>/dev/null && wait "$show" 2>/dev/null
  stop_xvfb
  [[ -n ${KEEP:-} ]] && cp "$work"/*.xwd "$KEEP"/ 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

start_xvfb "$work" 1600x1200 -fbdir "$work" || exit 1
screen="$work/Xvfb_screen0"

# The screen once the same picture has held for a moment (the paused frame
# drawn again and again), copied to $1; its measures printed.
settle() {
  local last="" now
  for _ in $(seq 200); do
    sleep 0.25
    cp "$screen" "$1"
    now="$("$tool" "$1")"
    if [[ $now == "$last" && $now != *"lit 0.000"* ]]; then
      echo "$now"
      return 0
    fi
    last="$now"
  done
  echo "$now"
}

# Starts the show paused on the landscape's first frame with the given
# renderer; sets $window.
start() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_AUDIODRIVER=dummy \
    "$intro" --module "$module" --no-sound --seed 12:34:56.78 --fullscreen --paused --start-at landscape --look crt \
    --renderer "$1" >"$work/out" 2>"$work/err" &
  show=$!
  window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$show" 2>/dev/null | head -1 || true)"
  [[ -n $window ]] || { fail "no window with --renderer $1: $(head -c 600 "$work/err")"; return 1; }
}
stop() {
  xdotool key --window "$window" q 2>/dev/null || true
  local code=0
  wait "$show" 2>/dev/null || code=$?
  show=""
  [[ $code == 0 ]] || fail "the show ended with $code: $(head -c 600 "$work/err")"
}
strength() { awk '{ print $2 }' <<<"$1"; }
peaks() { awk '{ print $4 }' <<<"$1"; }

start cpu
crt="$(settle "$work/crt-cpu.xwd")"
echo "crt (cpu): $crt"
awk -v s="$(strength "$crt")" 'BEGIN { exit !(s >= 50) }' || fail "crt: the beam lines' component is only $(strength "$crt")"
[[ $(peaks "$crt") == 400 ]] || fail "crt: the column peaks $(peaks "$crt") times, not 400"
xdotool key --window "$window" c
sleep 0.5
auto="$(settle "$work/auto.xwd")"
echo "auto: $auto"
awk -v s="$(strength "$auto")" 'BEGIN { exit !(s >= 50) }' || fail "auto at 1200 px high: $(strength "$auto")"
xdotool key --window "$window" c
sleep 0.5
sharp="$(settle "$work/sharp.xwd")"
echo "sharp: $sharp"
awk -v s="$(strength "$sharp")" 'BEGIN { exit !(s <= 5) }' || fail "sharp: the beam lines' component is $(strength "$sharp")"
(($(peaks "$sharp") < 100)) || fail "sharp: the column peaks $(peaks "$sharp") times"
stop

start gpu
gpu="$(settle "$work/crt-gpu.xwd")"
same="$("$tool" "$work/crt-gpu.xwd" "$work/crt-cpu.xwd")"
echo "crt (gpu): $same"
[[ $same == *" same" ]] || fail "the GPU path's crt picture is not the CPU path's: $same"
stop

((failures == 0)) || exit 1
echo "look_window_test: all passed"
