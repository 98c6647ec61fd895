#!/usr/bin/env bash
# Installs the Debian packages kolvar needs to build and test, when missing.
# With --aarch64, also what scripts/run-aarch64-tests.sh needs: the aarch64
# cross compiler, the arm64 builds of the libraries (Debian multiarch) and
# qemu's user-mode emulation.
set -euo pipefail

packages=(g++ cmake make pkg-config libspng-dev libexpat1-dev libgtest-dev libbenchmark-dev ffmpeg clang libclang-rt-14-dev)
foreign_architecture=""
case "${1:-}" in
    "") ;;
    --aarch64)
        foreign_architecture=arm64
        packages+=(g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libspng-dev:arm64 libexpat1-dev:arm64 libgtest-dev:arm64)
        ;;
    *) echo "usage: $0 [--aarch64]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$foreign_architecture" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign_architecture"; then
    $sudo dpkg --add-architecture "$foreign_architecture"
fi
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
