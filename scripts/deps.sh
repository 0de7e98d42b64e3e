#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sandbox need,
# when any is missing. Runs apt-get update first, as root (or through sudo).
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxtst-dev libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix nsis python3-pefile
  wine wine64 fonts-wine locales
  xvfb xauth xdotool openbox x11-utils x11-xserver-utils imagemagick tk
  fonts-liberation fonts-inconsolata fonts-symbola fonts-noto-color-emoji fonts-droid-fallback
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
