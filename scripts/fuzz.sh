#!/usr/bin/env bash
# Runs one fuzz target of a build configured with -DLF_BUILD_FUZZ=ON (clang):
#   scripts/fuzz.sh <build folder> <target> [libFuzzer options...]
# e.g. scripts/fuzz.sh build-fuzz scene_open -jobs=4 -workers=4 -max_total_time=3600
# The corpus grows in <build folder>/fuzzcorpus/<target>/ from the seeds in
# fuzz/seeds/<target>/; an input that fails is kept in
# <build folder>/fuzzfindings/<target>/. Put it into fuzz/findings/<target>/
# with its fix, so that the replay test keeps trying it.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <build folder> <target> [libFuzzer options...]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
target="$2"
shift 2
bin="$build/fuzzbin/fuzz_$target"
if [ ! -x "$bin" ]; then
  echo "$bin not built (configure with -DLF_BUILD_FUZZ=ON and clang)" >&2
  exit 2
fi
corpus="$build/fuzzcorpus/$target"
findings="$build/fuzzfindings/$target"
mkdir -p "$corpus" "$findings"
# Every report ends the run, so the input behind it is kept (the build also
# compiles with -fno-sanitize-recover=all).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
cd "$findings"
exec "$bin" "$corpus" "$root/fuzz/seeds/$target" -artifact_prefix="$findings/" "$@"
