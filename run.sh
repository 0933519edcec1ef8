#!/usr/bin/env bash
# Installs what is missing, builds the release and starts ZMT2 on the emulated 1-Wire
# line with an emulated DS1923 logger on it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)" --target ZMT2

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start it on a desktop, or under a virtual display:  xvfb-run -a ./run.sh" >&2
    exit 1
fi
# ZMT2.ini is kept in the folder the program starts in: here, the checkout.
exec "$build/zmt2/app/ZMT2" --emulate=ds1923 "$@"
