#!/usr/bin/env bash
# Layers only point down: platform < core < render < outside < editor. Lists
# every include in a layer's own code (tests aside) that reaches a layer above
# it, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
check() {
  local layer="$1" above="$2"
  local hits
  hits="$(grep -rnE "#include \"(${above})/" "$layer" --include='*.cpp' --include='*.h' | grep -v '/tests/' || true)"
  if [ -n "$hits" ]; then
    echo "$layer reaches above itself:"
    echo "$hits"
    status=1
  fi
}
check platform 'core|render|outside|editor'
check core 'render|outside|editor'
check render 'outside|editor'
check outside 'editor'
exit $status
