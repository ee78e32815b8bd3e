#!/usr/bin/env bash
# check_layers.sh [SRC_DIR] -- fails when an include goes the wrong way between
# the source folders, or a library's headers appear outside their folder.
#   base                  -> nothing of the project
#   gfx, music, platform  -> base
#   show                  -> gfx, music, platform, base
#   scenes                -> show, gfx, base
#   record                -> show, platform, base
#   run                   -> record, scenes, show, gfx, music, platform, base
#   main                  -> everything
# SDL only under platform, libopenmpt only under music, FFmpeg only under
# record. The whole tree is read in one pass of awk.
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/src}"

find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 awk -v src="$src/" '
BEGIN {
  allowed["base"] = "base"
  allowed["gfx"] = "gfx base"
  allowed["music"] = "music base"
  allowed["platform"] = "platform base"
  allowed["show"] = "show gfx music platform base"
  allowed["scenes"] = "scenes show gfx base"
  allowed["record"] = "record show platform base"
  allowed["run"] = "run record scenes show gfx music platform base"
  allowed["main"] = "main run record scenes show gfx music platform base"
  library["SDL"] = "platform"; library["libopenmpt"] = "music"
  library["libavformat/"] = "record"; library["libavcodec/"] = "record"
  library["libavutil/"] = "record"; library["libswscale/"] = "record"
  library["libswresample/"] = "record"
  bad = 0
}
FNR == 1 {
  rel = substr(FILENAME, length(src) + 1)
  folder = rel; sub(/\/.*/, "", folder)
  if (!(folder in allowed)) {
    print rel ": in a folder the layers do not know (" folder ")"; bad++
    nextfile
  }
}
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
  line = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
  quote = substr(line, 1, 1); name = substr(line, 2); sub(/[">].*/, "", name)
  if (quote == "\"" && index(name, "/") > 0) {
    target = name; sub(/\/.*/, "", target)
    if (index(" " allowed[folder] " ", " " target " ") == 0) {
      print rel ": includes " target " (" $0 "): " folder " may include only " allowed[folder]
      bad++
    }
  }
  for (lib in library)
    if (index(name, lib) == 1 && folder != library[lib]) {
      print rel ": includes " name " outside src/" library[lib]; bad++
    }
}
END {
  if (bad) { print "check_layers: " bad " includes go the wrong way (see above)"; exit 1 }
  print "check_layers: every include goes the right way"
}'
