#!/usr/bin/env bash
# Builds the tests whose code runs on several threads (the worker and the main window,
# the kernel stand-in, the serial port manager, ...: CTest label "threaded") with
# ThreadSanitizer into build/tsan and runs them. Any report fails the test. Extra
# arguments go to ctest (e.g. -R WorkerThread).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZMT_TSAN=ON \
    -DZMT_SANITIZE=OFF -DBUILD_TESTING=ON -DZMT_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target threaded_tests
# ThreadSanitizer needs an address space layout without the high-entropy randomization
# that newer kernels use; setarch turns randomization off for the test run only (where a
# container forbids it, the tests run as they are).
no_randomization=(setarch "$(uname -m)" -R)
if ! "${no_randomization[@]}" true 2>/dev/null; then no_randomization=(); fi
"${no_randomization[@]}" ctest --test-dir "$build" -L threaded --output-on-failure \
    -j "$(nproc)" "$@"
