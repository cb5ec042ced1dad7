#!/usr/bin/env bash
# The real program on a real X11 desktop (Xvfb, openbox, AT-SPI) with the
# GTK target (gtk_target.py): the input-bar hot key arms the bar at the
# field, "good morning" typed with XTest goes into the bar, and Return puts
# the Spanish translation (Apertium, on the device) into the GTK field. The
# driver prints its checks and the measured figures. With MODE "screen" the
# driver times the screen hot key to the selection overlay instead.
# Usage: x11_app.sh PATH_TO_ZEPHLET PATH_TO_DRIVER [MODE]
source "$(dirname "$0")/common.sh"
program="$1"
driver="$2"
mode="${3:-app}"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
e2e_home
e2e_xserver
# The English-Spanish pair is what translates; scripts/setup installs it.
echo "good morning" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"
e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
# An earlier user of this machine: no first-run window, English to Spanish,
# on the device only.
e2e_offline_settings en es
export LANG=C.UTF-8 LANGUAGE=en
# Fifteen overlays opened and closed in quick succession now and then leave
# a few of Qt's own key events unfreed at the end (inside libQt6Gui, no
# frame of ours); what one selection leaves is judged by e2e.Screen.
[ "$mode" = screen ] && export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
grep " launch " "$log" | grep -q "hotkeys=true" || fail "the input-bar hot key was not registered" "$work/app.out"
timeout 120 "$driver" "$app" "$work/target.log" "$log" "$mode" >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log" "$work/app.out"
e2e_terminate "$app" "$work/app.out"
echo "passed"
