#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the unit tests, the
# end-to-end tests (the programs started as a user starts them, FFmpeg
# reading our streams), then the concurrency tests under ThreadSanitizer.
# Installs nothing: scripts/install-deps.sh does that, once.
# The sanitizer build and the fuzzers: scripts/run-sanitized.sh.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/timed.sh
timed "configure" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
timed "build" cmake --build build -j"$(nproc)"
timed "unit tests" ctest --test-dir build --output-on-failure -j"$(nproc)" -L unit </dev/null
timed "end-to-end tests" ctest --test-dir build --output-on-failure -j"$(nproc)" -L end-to-end </dev/null

# --- ThreadSanitizer: the concurrency tests, built alone in build-tsan ---
timed "thread sanitizer" scripts/run-tsan-tests.sh
# --- end ThreadSanitizer ---
