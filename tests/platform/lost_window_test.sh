#!/usr/bin/env bash
# lost_window_test.sh INTRO MODULE -- the window taken away by another X
# client, on an Xvfb of its own, many times over (both renderers, with and
# without a sound device, some after a key), at a different moment of play
# each time, so that a race between the show and its teardown shows up:
#   xdotool windowclose (the window destroyed): the show ends as when the
#     window is closed: the closing lines, nothing on stderr, exit code 0;
#   xkill -id (the connection to the server broken): the closing lines, one
#     line on stderr saying so, exit code 1.
# Needs Xvfb (xvfb), xdotool and xkill (x11-utils), which ./test.sh installs.
set -euo pipefail
intro="$1"
module="$2"
for tool in Xvfb xdotool xkill; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install xvfb xdotool x11-utils)" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/lost_window_test.XXXXXX")"
source "$(dirname "$0")/../../tools/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Under LeakSanitizer: what libdbus (which SDL's video starts) keeps for the
# life of the process is not the program's leak, and would read as output.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start_xvfb "$work" 1024x768 || exit 1

# The closing line's a-umlaut as its UTF-8 bytes: bash writes \u escapes
# out only in a UTF-8 locale, and a fresh machine sets none.
closing=$'blah\nlyhtypylv\xc3\xa4s on soijakastike\nkauhee kiire.. yh...'
lost="intro: the connection to the display was lost (the window was killed or the X server ended)"

# One run: starts the show, waits for its window, lets it play for `delay`
# seconds (pressing Left first when asked), takes the window away and checks
# how the program ended.
run() {
  local n="$1" how="$2" renderer="$3" sound="$4" key="$5" delay="$6" before=$failures
  local out="$work/$n.out" err="$work/$n.err" what="run $n ($how, --renderer $renderer, $sound, key: $key, after ${delay}s)"
  local args=(--module "$module" --renderer "$renderer")
  if [[ $sound == no-sound ]]; then args+=(--no-sound); fi
  # The window's system libraries (D-Bus, Mesa) keep allocations of their own
  # to the end: under LeakSanitizer they would turn every run's exit code into
  # 1. The suite's headless tests check the program's own leaks.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    SDL_AUDIODRIVER=dummy "$intro" "${args[@]}" >"$out" 2>"$err" &
  local pid=$! window=""
  # One client that waits, asking again twice a second: a crowd of clients
  # each asking once would fill the server's queue of connections whenever
  # it stalls, and the show's own connection would then be refused.
  # xdotool itself may fail to connect while the server is swamped: then it
  # asks again, for up to a minute, while the show still runs.
  local until=$((SECONDS + 60))
  while [[ -z $window ]] && ((SECONDS < until)) && kill -0 "$pid" 2>/dev/null; do
    window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
    [[ -n $window ]] || sleep 0.2
  done
  if [[ -z $window ]]; then
    kill "$pid" 2>/dev/null || true
    local code=0
    wait "$pid" 2>/dev/null || code=$?
    fail "$what: no window appeared (exit code $code): $(head -c 600 "$err")"
    return 1
  fi
  if [[ $key == Left ]]; then
    # xdotool may change the keyboard mapping to type a key, which makes
    # Xlib fetch the mapping again at the next key it translates: taken
    # away before that, the window would race Xlib's fetch, not the show.
    xdotool key --window "$window" Left 2>/dev/null || true
    sleep 0.3
  fi
  sleep "$delay"
  if [[ $how == windowclose ]]; then
    xdotool windowclose "$window" 2>/dev/null || true
  else
    xkill -id "$window" >/dev/null 2>&1 || true
  fi
  # A program that does not end is a failure too, not a hung suite (the
  # bounds are for a slow sanitizer build on a busy machine).
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 1200)); do sleep 0.05; waited=$((waited + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    fail "$what: still running 60 s after the window was taken away"
    return 1
  fi
  local code=0
  wait "$pid" || code=$?
  local want_code=0 want_err=""
  if [[ $how == xkill ]]; then want_code=1 want_err="$lost"; fi
  [[ $code == "$want_code" ]] || fail "$what: exit code $code, not $want_code"
  [[ "$(cat "$out")" == "$closing" ]] || fail "$what: stdout is not the opening and closing lines: $(cat "$out")"
  [[ "$(cat "$err")" == "$want_err" ]] || fail "$what: stderr is not '${want_err}': $(head -c 600 "$err")"
  ((failures == before))
}

# 24 runs, six at a time (each way of taking the window away with each
# renderer), each taken away at its own moment.
delays=(0.05 0.4 0.8 1.2 0.2 0.6)
n=0
for how in windowclose xkill; do
  for renderer in cpu gpu; do
    pids=()
    for variant in "no-sound none" "sound none" "sound Left"; do
      for _ in 1 2; do
        n=$((n + 1))
        read -r sound key <<<"$variant"
        run "$n" "$how" "$renderer" "$sound" "$key" "${delays[$((n % 6))]}" &
        pids+=($!)
      done
    done
    for p in "${pids[@]}"; do wait "$p" || failures=$((failures + 1)); done
  done
done
((failures == 0)) || { echo "$failures of $n runs failed" >&2; exit 1; }
echo "all $n runs ended as they should"
