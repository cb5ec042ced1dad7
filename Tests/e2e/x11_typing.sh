#!/usr/bin/env bash
# The typing side's platform services on a real X11 desktop (Xvfb, openbox,
# AT-SPI) against a small GTK 3 program: hot keys, synthetic keys, the
# window list, reading the focused field, direct and pasted fills, password
# fields, and keys reaching the program's own window. The driver prints its
# checks and the measured figures.
# Usage: x11_typing.sh PATH_TO_DRIVER
source "$(dirname "$0")/common.sh"
driver="$1"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
# glib and the accessibility library keep their state for the whole process.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    timeout 120 "$driver" "$target_pid" "$work/target.log" >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log"
echo "passed"
