#!/bin/sh
# video_quality.sh [BUILD] -- the mp4 encoder's settings table: every row of
# VideoQuality (bench/video_bench.cpp) encodes the whole show once and is
# compared with the recording's frames; prints MB, encode seconds, times real
# time, PSNR and SSIM (RGB) for each. About a minute a row.
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build
#   bench/video_quality.sh build
set -e
build=${1:-build}
# The comparison reads the files' colour tags and PSNR/SSIM with ffprobe and
# ffmpeg (Debian's ffmpeg package), installed here when missing.
command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null ||
  INTRO_EXTRA_PACKAGES=ffmpeg INTRO_PACKAGES_ONLY=1 "$(dirname "$0")/../tools/bootstrap.sh" intro
exec "$build/bench/intro_bench" --benchmark_filter='^VideoQuality/' --benchmark_counters_tabular=true
