#!/usr/bin/env bash
# Installs what is missing, builds (the demo content is made by the build)
# and starts LFD-Studio on the demo scene.
#
# With no display it runs on a private virtual display instead: once the
# first frame is drawn it shows the four views, writes build/screenshot.png
# and exits 0.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
LF_BUILD_DIR=build ./scripts/configure.sh

studio="$PWD/build/bin/lfd-studio"
scene="$PWD/build/bin/demo.lfd"
args=()
if [ -f "$scene" ]; then
  args+=("$scene")
else
  echo "run.sh: no demo scene at $scene; starting on an empty scene" >&2
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$studio" "${args[@]}"
fi

shot="$PWD/build/screenshot.png"
rm -f "$shot"
./scripts/with-xvfb.sh "$studio" "--lf-screenshot=$shot" "${args[@]}"
if [ ! -s "$shot" ]; then
  echo "run.sh: no screenshot was written" >&2
  exit 1
fi
echo "run.sh: first frame drawn; screenshot in build/screenshot.png"
