#!/usr/bin/env bash
# Runs the real program on a private X server and kills the server under
# it: the program must end by itself without a crash, with status 0 (the
# session is over, so the keep-alive agent, which restarts only a copy that
# failed, leaves it down), having logged "display_lost" and written its
# settings. Everything it writes goes to a temporary home.
# Usage: display_loss.sh PATH_TO_ZEPHLET
set -uo pipefail
program="$1"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -KILL "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for f in "$work"/app.out "$work"/home/.local/state/zephlet/events.log; do
        [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}
wait_for() {
    local tenths="$1"; shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "the X server did not start"

export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY ZL_PLATFORM XPC_SERVICE_NAME
log="$XDG_STATE_HOME/zephlet/events.log"
settings="$XDG_CONFIG_HOME/zephlet/settings.json"

# A plain start, as the keep-alive agent makes it.
"$program" >"$work/app.out" 2>&1 &
app_pid=$!
wait_for 600 grep -q " launch " "$log" 2>/dev/null || fail "the program did not finish launching"
grep -q "startup_role .*role=run" "$log" || fail "the program did not run"

kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
( sleep 30; kill -KILL "$app_pid" ) >/dev/null 2>&1 &
watchdog=$!
wait "$app_pid"
status=$?
pkill -P "$watchdog" 2>/dev/null
kill "$watchdog" 2>/dev/null
app_pid=""

[ "$status" -lt 128 ] || fail "the program crashed on its way out (status $status)"
[ "$status" -eq 0 ] || fail "the program ended with $status when its display went away"
grep -q " display_lost" "$log" || fail "the lost display was not logged"
[ -s "$settings" ] || fail "no settings were written"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$settings" || fail "the settings file is not JSON"
echo "passed"
