#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Does nothing when they are all present. Runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev libqt6opengl6-dev libqt6svg6 qt6-translations-l10n libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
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

# Tests check that numbers stay in the "C" form under a decimal-comma locale,
# and that the toolkit's own texts follow a Chinese desktop.
LOCALES=(de_DE zh_CN)
missing_locales=()
for l in "${LOCALES[@]}"; do
  if ! locale -a 2>/dev/null | grep -qi "^${l}.utf8$"; then
    missing_locales+=("$l")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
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
for l in "${missing_locales[@]}"; do
  $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8" || echo "warning: could not generate $l.UTF-8"
done
