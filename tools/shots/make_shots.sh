#!/usr/bin/env bash
# make_shots.sh -- remakes the README pictures docs/*.png from a recording of
# the show with a fixed seed: one frame per scene, picked from timeline.tsv,
# shown 4:3 at 640x480 (nearest-neighbour up to 1280x1000, then averaged down).
#
# Usage: tools/shots/make_shots.sh [BUILD_DIR [OUT_DIR]]   (default: build docs)
# Needs BUILD_DIR/intro, BUILD_DIR/brutku.s3m and ImageMagick's convert.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
intro=$build/intro
module=$build/brutku.s3m
docs=${2:-$root/docs}
seed=12:34:56.78

for need in "$intro" "$module"; do
  [ -e "$need" ] || { echo "make_shots: $need is missing; build the project first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "make_shots: ImageMagick's convert is missing" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "make_shots: recording the show (seed $seed)..." >&2
"$intro" --record "$tmp/rec" --seed "$seed" --module "$module" >/dev/null 2>"$tmp/log" ||
  { cat "$tmp/log" >&2; exit 1; }

# pick NAME AWK-CONDITION FRACTION: of the frames whose timeline line meets
# the condition ($1 frame, $3 order, $4 row, $5 source), the one at FRACTION of
# the way through them.
pick() {
  local name=$1 condition=$2 fraction=$3 frame
  frame=$(awk -F'\t' -v f="$fraction" "NR > 1 && ($condition) { n[++k] = \$1 }
          END { if (k) print n[int((k - 1) * f) + 1] }" "$tmp/rec/timeline.tsv")
  [ -n "$frame" ] || { echo "make_shots: no frame for $name" >&2; exit 1; }
  printf -v file '%s/rec/frames/%06d.png' "$tmp" "$frame"
  convert "$file" -filter point -resize '1280x1000!' -filter box -resize '640x480!' \
    -strip -define png:exclude-chunks=date,time "$docs/$name.png"
  echo "make_shots: $name.png is frame $frame" >&2
}

mkdir -p "$docs"
pick title         '$5 == "title" && $1 > 165'             0.6   # the fifth word
pick object        '$5 == "object"'                        0.5
pick landscape     '$5 == "landscape"'                     0.5
pick transition    '$5 == "transition-blur"'               0.5
pick tunnel-clouds '$5 == "tunnel" && $3 < 15'             0.5
pick tunnel-plasma '$5 == "tunnel" && $3 >= 15'            0.5
