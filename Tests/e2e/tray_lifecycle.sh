#!/usr/bin/env bash
# Runs the real program on a private X server: it shows its settings window
# (saved as a picture), a second copy started meanwhile quits at once, and
# SIGTERM ends the first one cleanly. Everything it writes goes to a
# temporary home; the user's session bus is not used.
# Usage: tray_lifecycle.sh PATH_TO_ZEPHLET
set -uo pipefail
program="$1"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for f in "$work"/first.out "$work"/second.out "$work"/home/.local/state/zephlet/events.log; do
        [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths="$1"; shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/home" "$work/run" "$work/shots"
chmod 700 "$work/run"
# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "the X server did not start"

export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY ZL_PLATFORM
log="$XDG_STATE_HOME/zephlet/events.log"

"$program" --snapshot "$work/shots" --settings >"$work/first.out" 2>&1 &
app_pid=$!
wait_for 600 test -s "$work/shots/settings.png" || fail "no picture of the settings window"
[ "$(head -c 8 "$work/shots/settings.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    fail "the picture is not a PNG"
grep -q "startup_role .*role=run" "$log" || fail "the first copy did not log that it runs"

timeout 60 "$program" >"$work/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second copy ended with $status"
grep -q "startup_role .*others=[1-9][0-9]* .*role=quit" "$log" || fail "the second copy did not see the first and quit"
kill -0 "$app_pid" 2>/dev/null || fail "the first copy did not survive the second"

kill -TERM "$app_pid"
# A program that ignores SIGTERM is killed after 30 s and fails below.
( sleep 30; kill -KILL "$app_pid" ) >/dev/null 2>&1 &
watchdog=$!
wait "$app_pid"
status=$?
pkill -P "$watchdog" 2>/dev/null
kill "$watchdog" 2>/dev/null
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM"
echo "passed"
