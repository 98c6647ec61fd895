#!/usr/bin/env bash
# Installs what is missing, builds kolvar and converts the bundled example
# into examples/example.sup, then reports on the stream with kolvar-inspect
# and draws its sheet (examples/example-sheet.png).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target kolvar kolvar-inspect
./build/kolvar examples/example.xml </dev/null
ls -l examples/example.sup
./build/kolvar-inspect examples/example.sup --sheet examples/example-sheet.png
