#!/usr/bin/env bash
# A display that is named but answers nothing (no X server on it, as before
# the server is up at login or after it went away): the program says which
# display it cannot reach and ends with status 1, never Qt's abort (134),
# whatever else names a window system beside it.
# Usage: unreachable_display.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
e2e_home
# Far above the numbers the end-to-end servers take (from 10 up), and with
# no socket of its own: nothing answers there.
display=":5999"
[ -e "/tmp/.X11-unix/X5999" ] && { echo "a server holds $display"; exit 77; }
# name | environment beside DISPLAY
cases=(
    "plain|"
    "xcb asked|QT_QPA_PLATFORM=xcb"
    "Wayland named, no Wayland session|WAYLAND_DISPLAY=wayland-99"
)
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    extra="${entry#*|}"
    out="$work/out-${name// /-}"
    # shellcheck disable=SC2086
    timeout 60 env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY="$display" $extra \
        "$program" >"$out" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$name: the program ended with $status, not 1" "$out"
    grep -qF "cannot connect to the X display \"$display\"" "$out" || fail "$name: nothing named the display" "$out"
    if grep -q "could not connect to display\|Aborted\|core dumped" "$out"; then
        fail "$name: Qt's platform plugin was still made" "$out"
    fi
    [ ! -e "$XDG_CONFIG_HOME/zephlet/settings.json" ] || fail "$name: settings were written" "$out"
    echo "ok $name"
done
echo "passed"
