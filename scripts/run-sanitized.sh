#!/usr/bin/env bash
# The sanitizer pass: builds the tests and the fuzzers with clang, ASan and
# UBSan (any undefined behaviour is fatal), runs the tests, then each fuzzer
# for FUZZ_SECONDS (default 60) on its seed corpus. Prints each step's time.
# Needs clang and libclang-rt-14-dev (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh

fuzz_seconds=${FUZZ_SECONDS:-60}
build=build-sanitized
# The address-space cap test cannot work under ASan, which reserves
# terabytes of shadow memory and aborts instead of failing an allocation.
excluded='^ImageLoaderTest\.AFailedAllocationIsAFailedLoad$'

configure() {
    CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKOLVAR_FUZZ=ON -DKOLVAR_BUILD_BENCH=OFF
}

run_tests() {
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E "$excluded" </dev/null
}

# New inputs go to a scratch directory, so the committed seeds stay as
# they are. A crash fails the run; the log's tail shows the input (Base64).
run_fuzzer() {
    local harness=$1 scratch status=0
    scratch=$(mktemp -d)
    "$build/fuzz/kolvar_fuzz_$harness" -max_total_time="$fuzz_seconds" -timeout=30 -print_final_stats=1 \
        -dict="fuzz/$harness.dict" -artifact_prefix="$scratch/" "$scratch" "fuzz/corpus/$harness" \
        >"$scratch/log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$scratch/log" || true
    else
        tail -n 60 "$scratch/log"
    fi
    rm -rf "$scratch"
    return "$status"
}

timed "configure (clang, ASan, UBSan, libFuzzer)" configure
timed "build" cmake --build "$build" -j"$(nproc)"
timed "tests under ASan and UBSan" run_tests
for harness in script png run inspect bdn; do
    timed "fuzz $harness for ${fuzz_seconds} s" run_fuzzer "$harness"
done
