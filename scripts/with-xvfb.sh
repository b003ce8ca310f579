#!/usr/bin/env bash
# Runs a command on a private virtual display. The server picks a free display
# number itself (-displayfd), so several runs on one machine never collide;
# -noreset keeps it from refusing connections while it resets between clients.
# LF_XVFB_SCREEN gives another screen (WIDTHxHEIGHTxDEPTH) than the usual one.
# -r turns the server's key auto-repeat off: a key that a test presses and
# releases arrives once, however late the release comes on a busy machine.
set -euo pipefail
# Listing a test program's tests draws nothing: no server needed for that.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then QT_QPA_PLATFORM=offscreen exec "$@"; fi
done
fifo_dir="$(mktemp -d)"
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -r -screen 0 "${LF_XVFB_SCREEN:-1600x1200x24}" -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -rf "$fifo_dir"' EXIT
for _ in $(seq 1 1000); do
  if [ -s "$fifo_dir/display" ]; then break; fi
  if ! kill -0 $xvfb_pid 2>/dev/null; then cat "$fifo_dir/xvfb.log" >&2; exit 1; fi
  sleep 0.01
done
if [ ! -s "$fifo_dir/display" ]; then echo "Xvfb did not start" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
unset XAUTHORITY
status=0
"$@" || status=$?
exit $status
