#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Does nothing when they are all present. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev libqt6opengl6-dev libqt6svg6 libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
  libjpeg62-turbo-dev libpng-dev libasio-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libswresample-dev libasound2-dev
  libmeshoptimizer-dev libarchive-dev libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev
  xvfb xauth x11-utils libxtst6
  libembree-dev
  clang libclang-rt-14-dev
  locales
  fonts-wqy-microhei fonts-liberation2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Tests check that numbers stay in the "C" form under a decimal-comma locale.
need_locale=0
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
  need_locale=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ $need_locale -eq 1 ]; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not generate de_DE.UTF-8"
fi
