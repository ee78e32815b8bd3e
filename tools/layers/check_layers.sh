#!/usr/bin/env bash
# check_layers.sh [SRC_DIR] -- fails when an include goes the wrong way between
# the source folders, or a library's headers appear outside their folder.
#   main     -> scenes, gfx, music, platform, base
#   scenes   -> main (the show's state and its present call), gfx, base
#   gfx, music, platform -> base only (and themselves)
#   base     -> nothing of the project
# SDL only under platform, libopenmpt only under music, FFmpeg only in the
# video writer.
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/src}"

declare -A allowed=(
  [main]="main scenes gfx music platform base"
  [scenes]="scenes main gfx base"
  [gfx]="gfx base"
  [music]="music base"
  [platform]="platform base"
  [base]="base"
)

bad=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  folder="${rel%%/*}"
  if [[ -z ${allowed[$folder]+x} ]]; then
    echo "$rel: in a folder the layers do not know ($folder)"
    bad=$((bad + 1))
    continue
  fi
  while IFS= read -r line; do
    target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")"
    [[ $target == "$line" ]] && continue  # not a project include
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$rel: includes $target ($line): $folder may include only ${allowed[$folder]}"
      bad=$((bad + 1))
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' "$file" && [[ $folder != platform ]]; then
    echo "$rel: includes SDL outside src/platform"; bad=$((bad + 1))
  fi
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]libopenmpt' "$file" && [[ $folder != music ]]; then
    echo "$rel: includes libopenmpt outside src/music"; bad=$((bad + 1))
  fi
  if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]lib(avformat|avcodec|avutil|swscale|swresample)/' "$file" &&
     [[ $rel != platform/video_writer.cpp ]]; then
    echo "$rel: includes FFmpeg outside src/platform/video_writer.cpp"; bad=$((bad + 1))
  fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if ((bad)); then
  echo "check_layers: $bad includes go the wrong way (see above)"
  exit 1
fi
echo "check_layers: every include goes the right way"
