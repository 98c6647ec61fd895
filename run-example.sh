#!/usr/bin/env bash
# Installs what is missing, builds kolvar and converts the bundled example
# into examples/example.sup, then reports on the stream with kolvar-inspect
# and draws its sheet (examples/example-sheet.png).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target kolvar kolvar-inspect
# kolvar works from its own directory, so the script path is given whole.
./build/kolvar "$PWD/examples/example.xml" </dev/null
ls -l examples/example.sup
./build/kolvar-inspect examples/example.sup --sheet examples/example-sheet.png
