#!/usr/bin/env bash
# Cross-builds the unit tests for aarch64 (64-bit ARM), where only the
# portable quantiser kernels exist, and runs them under qemu's user-mode
# emulation: the oracle tests, the quantiser's recorded digests and the
# reference stream (tests/data) prove the same bytes there as on x86-64. In its own build tree, build-aarch64.
# Needs scripts/install-deps.sh --aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
build=build-aarch64
# Left out under qemu: the two address-space cap tests measure the
# process's own memory, which there is the emulator's (it reserves the
# guest's whole address space), and their death tests would start the
# aarch64 program natively; and the oracle's full HD frame, minutes under
# emulation, whose code the smaller frames and the recorded digests take.
excluded='^(ImageLoaderTest\.(AFailedAllocationIsAFailedLoad|AHeaderClaimingMoreThanItsDataHoldsIsRefusedWithinAMegabyte)'
excluded+='|Pictures/QuantiserMatchesOracle\.OnEveryPath/FullFrame1920x1080)$'

configure() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
        -DKOLVAR_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
}

timed "configure (aarch64)" configure
timed "build the unit tests (aarch64)" \
    cmake --build "$build" -j"$(nproc)" --target kolvar_unit_tests kolvar_concurrency_tests
timed "unit tests under qemu-aarch64" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -L unit -E "$excluded" </dev/null
