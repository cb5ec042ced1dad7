#!/usr/bin/env bash
# The capture translation view's Alt peek through the real X11 input
# monitor, on a private X server with a window manager: every hold of Alt
# alone shows the original, whichever of the window's key event and the
# monitor's raw event comes first; a key typed with Alt down does not.
# The driver prints its checks.
# Usage: x11_peek.sh PATH_TO_DRIVER
source "$(dirname "$0")/common.sh"
driver="$1"
command -v openbox >/dev/null || { echo "openbox is not installed"; exit 77; }
e2e_home
e2e_xserver
openbox --sm-disable >"$work/openbox.log" 2>&1 &
e2e_pids+=("$!")
sleep 0.5
timeout 120 "$driver" >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/openbox.log"
echo "passed"
