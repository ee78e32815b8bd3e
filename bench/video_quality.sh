#!/bin/sh
# video_quality.sh [BUILD] -- the mp4 encoder's settings table: every row of
# VideoQuality (bench/video_bench.cpp) encodes the whole show once and is
# compared with the recording's frames; prints MB, encode seconds, times real
# time, PSNR and SSIM (RGB) for each. About a minute a row.
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build
#   bench/video_quality.sh build
set -e
build=${1:-build}
exec "$build/bench/intro_bench" --benchmark_filter='^VideoQuality/' --benchmark_counters_tabular=true
