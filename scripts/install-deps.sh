#!/usr/bin/env bash
# Installs the Debian packages kolvar needs to build and test, when missing.
set -euo pipefail

packages=(g++ cmake make pkg-config libspng-dev libexpat1-dev libgtest-dev libbenchmark-dev ffmpeg clang libclang-rt-14-dev)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
