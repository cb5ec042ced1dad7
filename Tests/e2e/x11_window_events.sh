#!/usr/bin/env bash
# The real X11 window list and its notices under a window manager: kinds,
# opacity, decorations and order; stacking notices; a drag by the title
# bar, the wheel and the held button; covers; minimising and destroying.
# The driver prints its checks and figures.
# Usage: x11_window_events.sh PATH_TO_DRIVER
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
