#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# The sanitizer build and the fuzzers: scripts/run-sanitized.sh.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/timed.sh
timed "install dependencies" scripts/install-deps.sh
timed "configure" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
timed "build" cmake --build build -j"$(nproc)"
timed "tests" ctest --test-dir build --output-on-failure -j"$(nproc)" </dev/null

# --- ThreadSanitizer: the concurrency tests, built alone in build-tsan ---
timed "thread sanitizer" scripts/run-tsan-tests.sh
# --- end ThreadSanitizer ---
