#!/usr/bin/env bash
# Other keyboard layouts on a real X11 desktop (Xvfb, openbox, AT-SPI) with
# the GTK target: US, German with AltGr, and US+Russian with the Russian
# group in force, each typed into a window of the program through the key
# tap and posted again into the GTK field; a held Shift around a re-post;
# Russian keys posted into the password field just after it took the focus.
# Usage: x11_layouts.sh PATH_TO_DRIVER
source "$(dirname "$0")/common.sh"
driver="$1"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v setxkbmap >/dev/null || { echo "setxkbmap is not installed (x11-xkb-utils)"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    timeout 150 "$driver" "$target_pid" "$work/target.log" >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log"
echo "passed"
