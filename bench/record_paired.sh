#!/bin/bash
# record_paired.sh [BUILD] [PAIRS] -- the whole seeded recording
# (intro --record DIR --seed 12:34:56.78, the generated song) by BUILD/intro
# and by a build of commit 8f1001a (the recorder before the capture work),
# run alternately PAIRS times (7 unless told) so that both see the same load.
# Prints each run's wall seconds, CPU seconds (user + system, all threads) and
# peak memory (/usr/bin/time), the median of each side and the median of the
# per-pair ratios new / old. On a loaded machine the CPU seconds are the
# steadier figure.
# The old build is made once in a temporary worktree of this repository
# outside the tree ($OLD, /tmp/old8f1001a unless told), never committed.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-7}
old=${OLD:-/tmp/old8f1001a}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$old/build/intro" ]; then
  [ -d "$old" ] || git -C "$repo" worktree add --detach "$old" 8f1001a >/dev/null
  cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$old/build" --target intro >/dev/null
fi
module="$build/brutku.s3m"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One run: "wall_seconds peak_kilobytes cpu_seconds".
run() {
  rm -rf "$work/rec"
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$1" --record "$work/rec" --seed 12:34:56.78 \
    --module "$module" >/dev/null 2>&1
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}
run "$old/build/intro" >/dev/null  # the files and the song in the page cache
run "$build/intro" >/dev/null
: >"$work/old"; : >"$work/new"; : >"$work/ratio"; : >"$work/cpu_ratio"
for ((i = 1; i <= pairs; i++)); do
  read -r ow om oc < <(run "$old/build/intro")
  read -r nw nm nc < <(run "$build/intro")
  echo "$ow $om $oc" >>"$work/old"
  echo "$nw $nm $nc" >>"$work/new"
  awk -v n="$nw" -v o="$ow" 'BEGIN { print n / o }' >>"$work/ratio"
  awk -v n="$nc" -v o="$oc" 'BEGIN { print n / o }' >>"$work/cpu_ratio"
  printf 'pair %d: 8f1001a %5.2f s (cpu %5.2f s) %6.1f MB   this %5.2f s (cpu %5.2f s) %6.1f MB\n' \
    "$i" "$ow" "$oc" "$(echo "$om/1024" | bc -l)" "$nw" "$nc" "$(echo "$nm/1024" | bc -l)"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ow=$(cut -d' ' -f1 "$work/old" | median); om=$(cut -d' ' -f2 "$work/old" | median)
nw=$(cut -d' ' -f1 "$work/new" | median); nm=$(cut -d' ' -f2 "$work/new" | median)
oc=$(cut -d' ' -f3 "$work/old" | median); nc=$(cut -d' ' -f3 "$work/new" | median)
printf 'median of %d: 8f1001a %.2f s (cpu %.2f s) %.1f MB; this build %.2f s (cpu %.2f s) %.1f MB\n' \
  "$pairs" "$ow" "$oc" "$(echo "$om/1024" | bc -l)" "$nw" "$nc" "$(echo "$nm/1024" | bc -l)"
printf 'this / 8f1001a, median of the pairs: wall %.3f, cpu %.3f\n' "$(median <"$work/ratio")" "$(median <"$work/cpu_ratio")"
