#!/usr/bin/env bash
# The tray icon with a tray host that comes late, as at login: the program
# starts with no tray and logs that; once a host appears, the icon docks,
# and a left click on it opens the menu.
# Usage: tray_docking.sh PATH_TO_ZEPHLET PATH_TO_TRAY_HOST
source "$(dirname "$0")/common.sh"
program="$1"
host="$2"
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
e2e_home
e2e_xserver

# A debug launch, so that copies other tests run at the same time do not
# make this one quit.
"$program" --drive >"$work/out" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_for 300 grep -qs " tray_unavailable" "$log" || fail "no tray_unavailable without a tray host" "$work/out"

"$host" light "$work/panel.png" >"$work/host.out" 2>"$work/host.err" &
e2e_pids+=("$!")
wait_for 150 grep -q "^docked" "$work/host.out" ||
    fail "the icon did not dock within 15 s of the tray host" "$work/out" "$work/host.out" "$work/host.err"
wait_for 50 grep -q " tray_available" "$log" || fail "no tray_available once the host came"
sleep 1.5

# The menu is a new window of the program, mapped on the click.
visible_menus() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
before="$(visible_menus)"
read -r _ x y size < <(grep "^docked" "$work/host.out" | tail -n1)
xdotool mousemove $((x + size / 2)) $((y + size / 2)) click 1
menu_opened() { [ "$(visible_menus)" -gt "$before" ]; }
wait_for 50 menu_opened || fail "a left click on the icon opened no menu" "$work/out" "$work/host.out"
e2e_terminate "$pid" "$work/out"
echo "passed"
