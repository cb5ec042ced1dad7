#!/usr/bin/env bash
# The real X11 capture services on a private X server with a window
# manager, against windows of another process in known colours: the
# screenshot without this program's windows, and the watch's window stream
# (colours, also under a cover; nothing while nothing changes; its shared
# memory given back after a quiet spell and taken again; a resize;
# resizes all the time while sampled as fast as it goes; the
# window destroyed). The driver prints its checks and the measured figures.
# Usage: x11_capture.sh PATH_TO_DRIVER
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
