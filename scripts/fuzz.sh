#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each of them for SECONDS
# (default 60) from its seed corpus, niced, JOBS targets at a time (default 1). Inputs the
# fuzzers add are kept in build/fuzz/corpus/<target>, findings in build/fuzz/findings/<target>
# (copy a finding into the target's seed corpus in the tree once it is mended, so that the
# replay test keeps it harmless). TARGETS (a space-separated list) runs only those.
# Prints, per target, the runs made, the coverage reached and whether it found something;
# exits with 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-1}
build=build/fuzz

if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZMT_FUZZ=ON -DBUILD_TESTING=OFF -DZMT_BENCHMARKS=OFF
fi
cmake --build "$build" --target zmt_fuzz_targets

mapfile -t lines < "$build/fuzz_targets.tsv"
selected=()
for line in "${lines[@]}"; do
    [ -z "$line" ] && continue
    name=${line%%$'\t'*}
    if [ -z "${TARGETS:-}" ] || [[ " $TARGETS " == *" $name "* ]]; then
        selected+=("$line")
    fi
done

run_one() {
    local name program seeds dict
    IFS=$'\t' read -r name program seeds dict <<< "$1"
    local corpus="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
    mkdir -p "$corpus" "$findings" "$build/logs"
    local options=(-max_total_time="$seconds" -timeout=60 -report_slow_units=60 -rss_limit_mb=4096
                   -print_final_stats=1 -artifact_prefix="$findings/")
    if [ -n "$dict" ]; then options+=(-dict="$dict"); fi
    nice -n 19 "$program" "${options[@]}" "$corpus" "$seeds" > "$log" 2>&1 || true
    local runs cov found=no
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || echo 'cov: ?')
    if [ -n "$(ls -A "$findings")" ]; then found=yes; fi
    printf '%-36s runs %-10s %-24s finding: %s\n' "$name" "$runs" "$cov" "$found"
}

for line in "${selected[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$line" &
done
wait

status=0
for line in "${selected[@]}"; do
    name=${line%%$'\t'*}
    if [ -n "$(ls -A "$build/findings/$name" 2>/dev/null)" ]; then status=1; fi
done
exit $status
