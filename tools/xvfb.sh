# xvfb.sh -- sourced by the scripts that run the window on an X server of
# their own (the window tests, the screenshots, the window benchmark):
#   start_xvfb DIR WIDTHxHEIGHT [Xvfb options...]
# starts an Xvfb on a display number of the server's own choosing (suites
# may run side by side), noted in DIR/display; sets xvfb to its pid and
# exports DISPLAY. Fails, saying so, when the server does not come up.
#   stop_xvfb
# stops it (nothing when none runs) and clears xvfb.
xvfb=""

start_xvfb() {
  local dir=$1 size=$2
  shift 2
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$dir/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.05; done
  [[ -s $dir/display ]] || { echo "FAIL: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -1 "$dir/display")"
}

stop_xvfb() {
  [[ -n $xvfb ]] || return 0
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
}
