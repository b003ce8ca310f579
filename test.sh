#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Each GUI and GL test
# runs on a virtual display of its own. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(pwd)"
./scripts/install-deps.sh
BUILD_DIR="${LF_BUILD_DIR:-build}"
export LF_BUILD_DIR="$BUILD_DIR"
./scripts/configure.sh "$@"
cd "$BUILD_DIR"
jobs="$(nproc)"
status=0
ctest -L unit -j"$jobs" --output-on-failure --timeout 600 || status=1
ctest -L gui -j"$jobs" --output-on-failure --timeout 600 || status=1
exit $status
