#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Does nothing when they are all present. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev libqt6opengl6-dev libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
  libjpeg62-turbo-dev libpng-dev libasio-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libmeshoptimizer-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils
  libembree-dev
  clang
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
