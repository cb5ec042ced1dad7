#!/usr/bin/env bash
# The program on the simulated desktop (ZL_PLATFORM=sim) runs as a program:
# on real time, it launches, saves a window picture and quits on SIGTERM.
# Usage: sim_desktop.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
e2e_home
mkdir -p "$work/shots"
ZL_PLATFORM=sim QT_QPA_PLATFORM=offscreen "$program" --snapshot "$work/shots" --online-choice >"$work/out" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_for 300 grep -qs " launch " "$log" || fail "no launch logged on the simulated desktop" "$work/out"
wait_for 300 test -s "$work/shots/online-choice.png" || fail "no picture of the choice window" "$work/out"
is_png "$work/shots/online-choice.png" || fail "the picture is not a PNG"
e2e_terminate "$pid" "$work/out"
echo "passed"
