#!/usr/bin/env bash
# install_test.sh BUILD_DIR -- installs BUILD_DIR into a temporary prefix, moves
# the prefix, and checks: exactly the installed files, none of the tests,
# benchmarks or tools; the moved program, started from another directory,
# finds its song and records frames identical to the build folder's program;
# without the song it names the places it looked; the manual page formats
# without a warning and names every option --help names; the menu entry is
# valid and names the installed icon. Needs man (man-db) and
# desktop-file-validate (desktop-file-utils), which ./test.sh installs.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/install_test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for tool in man desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install man-db desktop-file-utils)" >&2; exit 1; }
done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"  # a relocated install finds its song too
prefix="$work/moved"

expected="bin/intro
lib/intro/intro-video.so
share/applications/intro.desktop
share/doc/intro/copyright
share/icons/hicolor/256x256/apps/intro.png
share/intro/brutku.s3m
share/man/man6/intro.6"
installed="$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)"
[[ $installed == "$expected" ]] || fail "installed files differ from the list:"$'\n'"$installed"
cmp -s "$build/intro" "$prefix/bin/intro" || fail "bin/intro is not the built program"
cmp -s "$build/brutku.s3m" "$prefix/share/intro/brutku.s3m" || fail "share/intro/brutku.s3m is not the composed song"

# The icon: a PNG of 256 x 256 (the IHDR's width and height, big-endian, at bytes 16-23).
size="$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/256x256/apps/intro.png" | tr -d ' \n')"
[[ $size == 0000010000000100 ]] || fail "the icon is not 256 x 256 (IHDR $size)"

# The same seeded recording from the build folder and from the install.
mkdir "$work/elsewhere"
cd "$work/elsewhere"
seed=12:34:56.78
"$build/intro" --record "$work/built" --seed "$seed" --module "$build/brutku.s3m" \
  >/dev/null 2>"$work/built.err" || fail "the build folder's recording failed: $(cat "$work/built.err")"
"$prefix/bin/intro" --record "$work/installed" --seed "$seed" \
  >"$work/installed.out" 2>"$work/installed.err" || fail "the installed recording failed: $(cat "$work/installed.err")"
[[ $(head -1 "$work/installed.out") == blah ]] || fail "the installed program did not start the show"
[[ -s $work/installed/timeline.tsv ]] || fail "no timeline from the installed program"
cmp -s "$work/built/timeline.tsv" "$work/installed/timeline.tsv" || fail "the timelines differ"
cmp -s "$work/built/audio.wav" "$work/installed/audio.wav" || fail "the soundtracks differ"
diff -rq "$work/built/frames" "$work/installed/frames" >/dev/null || fail "the frames differ"
frames="$(find "$work/installed/frames" -name '*.png' | wc -l)"
[[ $frames -gt 1000 ]] || fail "only $frames frames recorded"
rm -rf "$work/built" "$work/installed"

# A video from the install: the program loads its encoder from ../lib/intro.
"$prefix/bin/intro" --video "$work/installed.mkv" --to 1 --seed "$seed" \
  >/dev/null 2>"$work/video.err" || fail "the installed program made no video: $(cat "$work/video.err")"
[[ -s $work/installed.mkv ]] || fail "the installed program's video is empty"

# Without the song: the player's line, then the places tried, exit code 1.
rm "$prefix/share/intro/brutku.s3m"
code=0
"$prefix/bin/intro" --record "$work/none" >/dev/null 2>"$work/none.err" || code=$?
[[ $code -eq 1 ]] || fail "a missing song exits with $code, not 1"
[[ $(sed -n 1p "$work/none.err") == "MIDAS Error: File does not exist" ]] || fail "first line: $(sed -n 1p "$work/none.err")"
grep -qF "$work/elsewhere/brutku.s3m" "$work/none.err" && grep -qF "$prefix/share/intro/brutku.s3m" "$work/none.err" ||
  fail "the places tried are not named: $(cat "$work/none.err")"

# The manual page, installed and the package's gzipped one: no warning from
# groff or man, and every option of --help in it.
for page in "$prefix/share/man/man6/intro.6" "$build/packaging/intro.6x.gz"; do
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man -l $page failed"
  [[ -s $work/man.err ]] && fail "man -l $page warns: $(cat "$work/man.err")"
  [[ $(wc -l <"$work/man.txt") -gt 100 ]] || fail "man -l $page gave only $(wc -l <"$work/man.txt") lines"
  for option in $("$prefix/bin/intro" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" "$work/man.txt" || fail "$page does not name $option"
  done
done

desktop="$prefix/share/applications/intro.desktop"
desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.txt")"
[[ -s $work/desktop.txt ]] && fail "desktop-file-validate says: $(cat "$work/desktop.txt")"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[[ -f $prefix/share/icons/hicolor/256x256/apps/$icon.png ]] || fail "the menu entry's icon '$icon' is not installed"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[[ ${exec_line%% *} == intro && $exec_line == *--fullscreen* ]] || fail "the menu entry runs '$exec_line'"

((failures == 0)) || exit 1
echo "installed, ran from elsewhere ($frames frames as the build's), manual page and menu entry valid"
