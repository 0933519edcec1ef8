#!/usr/bin/env bash
# Builds the release and makes one Debian package per program (zmt2, and the driver's and
# utility's as they are built) into OUTPUT_DIR (default: build/packages), with the
# runtime dependencies computed by dpkg-shlibdeps.
#   scripts/package.sh [OUTPUT_DIR]
#   sudo apt install ./build/packages/zmt2_*.deb
set -euo pipefail
out=$(realpath -m "${1:-$(dirname "$0")/../build/packages}")
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build/package
# -s: the packaged programs carry no symbol tables.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DZMT_BENCHMARKS=OFF -DZMT_SANITIZE=OFF -DCMAKE_EXE_LINKER_FLAGS=-s
cmake --build "$build" -j "$(nproc)"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
rm -rf "$out/_CPack_Packages"
ls -l "$out"/*.deb
