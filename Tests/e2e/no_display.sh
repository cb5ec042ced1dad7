#!/usr/bin/env bash
# Without a display the program runs offscreen and says so on the terminal.
# Usage: no_display.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
e2e_home
mkdir -p "$work/shots"
"$program" --snapshot "$work/shots" --online-choice >"$work/out" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_for 300 test -s "$work/shots/online-choice.png" || fail "no picture of the choice window" "$work/out"
grep -q "no display" "$work/out" || fail "nothing said that it runs offscreen" "$work/out"
e2e_terminate "$pid" "$work/out"
echo "passed"
