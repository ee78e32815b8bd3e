#!/usr/bin/env bash
# build_libopenmpt.sh OUT_DIR -- libopenmpt for WebAssembly, built from
# Debian's source package of the version the desktop links (libopenmpt-dev),
# with every optional codec and tool left out. Built once: OUT_DIR/lib/libopenmpt.a
# and OUT_DIR/include/libopenmpt/ stay, and a second run only checks the stamp.
# Adds a deb-src entry for the archive the machine already uses when there is
# none (root or sudo needed for that one step). INTRO_NO_INSTALL=1: only
# checks that it is built (exit 1, saying so, when it is not).
set -euo pipefail

out="${1:?usage: build_libopenmpt.sh OUT_DIR}"
not_built() {
  echo "build_libopenmpt.sh: libopenmpt $1for wasm is not built in $out; ./test.sh (or ./web.sh) builds it" >&2
  exit 1
}
[[ ${INTRO_NO_INSTALL:-} == 1 && ! -d $out ]] && not_built ""
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(dpkg-query -W -f='${Version}' libopenmpt-dev 2>/dev/null || true)"
if [[ -z $version ]]; then
  echo "build_libopenmpt.sh: libopenmpt-dev is not installed; the web build takes its version from it" >&2
  exit 1
fi
stamp="$out/stamp"
if [[ -f $stamp && $(cat "$stamp") == "$version" && -f $out/lib/libopenmpt.a ]]; then
  exit 0
fi
[[ ${INTRO_NO_INSTALL:-} == 1 ]] && not_built "$version "

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; elif command -v sudo >/dev/null 2>&1; then sudo "$@"; else
    echo "build_libopenmpt.sh: needs root for: $*" >&2; return 1
  fi
}

# A deb-src entry for the machine's own archive: the deb822 file's entries
# copied with Types: deb-src, or the one-line entries with deb-src.
has_deb_src() {
  grep -rqsE '^[[:space:]]*(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
  echo "build_libopenmpt.sh: adding a deb-src entry for the archive in use" >&2
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/intro-deb-src.sources >/dev/null
  elif [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
      as_root tee /etc/apt/sources.list.d/intro-deb-src.list >/dev/null
  else
    echo "build_libopenmpt.sh: no apt source list to copy a deb-src entry from" >&2
    exit 1
  fi
  as_root apt-get update -qq
fi

work="$out/src"
rm -rf "$work"
mkdir -p "$work"
echo "build_libopenmpt.sh: fetching the libopenmpt $version source package" >&2
if ! (cd "$work" && apt-get source -qq "libopenmpt=$version" >/dev/null 2>&1 ||
      { as_root apt-get update -qq && cd "$work" && apt-get source -qq "libopenmpt=$version" >/dev/null; }); then
  echo "build_libopenmpt.sh: apt-get source libopenmpt=$version failed" >&2
  exit 1
fi
tree="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n1)"
[[ -n $tree ]] || { echo "build_libopenmpt.sh: no source tree unpacked in $work" >&2; exit 1; }

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cd "$tree"
# -fexceptions: libopenmpt reports a module it cannot load by throwing, and
# emscripten 3.1.6 aborts on a throw unless catching is compiled in.
# -ffp-contract=off: no fused multiply-adds, as in the desktop build.
echo "build_libopenmpt.sh: configuring and building (about a minute)" >&2
emconfigure ./configure --host=wasm32 --prefix="$out" --disable-shared --enable-static \
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
  --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
  --without-flac --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  CFLAGS="-O2 -fexceptions -ffp-contract=off" CXXFLAGS="-O2 -fexceptions -ffp-contract=off" \
  >"$out/configure.log" 2>&1 || { tail -n 30 "$out/configure.log" >&2; exit 1; }
emmake make -j"$(nproc)" >"$out/make.log" 2>&1 || { tail -n 30 "$out/make.log" >&2; exit 1; }
emmake make install >>"$out/make.log" 2>&1 || { tail -n 30 "$out/make.log" >&2; exit 1; }
[[ -f $out/lib/libopenmpt.a ]] || { echo "build_libopenmpt.sh: no libopenmpt.a was installed" >&2; exit 1; }
rm -rf "$work"
echo "$version" >"$stamp"
echo "build_libopenmpt.sh: $out/lib/libopenmpt.a ready" >&2
