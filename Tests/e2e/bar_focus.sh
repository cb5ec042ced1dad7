#!/usr/bin/env bash
# The input bar shows without taking the focus: under a window manager, a
# GTK window holds the focus while the real program shows its bar in every
# state ("--bar-states"); the active window never changes and the bar's
# window tells the window manager it takes no input.
# Usage: bar_focus.sh PATH_TO_ZEPHLET
. "$(dirname "$0")/common.sh"
program="$1"
command -v openbox >/dev/null || { echo "openbox is not installed"; exit 77; }
command -v xdotool >/dev/null && command -v xprop >/dev/null || { echo "xdotool or xprop is missing"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null || { echo "no GTK for Python"; exit 77; }

e2e_home
e2e_xserver
openbox --sm-disable >"$work/openbox.log" 2>&1 &
e2e_pids+=($!)
# A window manager that does not come up is the machine's trouble, not the
# bar's: the test is skipped then.
wait_for 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    { echo "openbox did not come up:"; cat "$work/openbox.log"; exit 77; }

cat >"$work/holder.py" <<'PY'
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="focus-holder")
w.set_default_size(400, 200)
entry = Gtk.Entry()
w.add(entry)
w.connect("destroy", Gtk.main_quit)
w.show_all()
entry.grab_focus()
Gtk.main()
PY
NO_AT_BRIDGE=1 /usr/bin/python3 "$work/holder.py" >"$work/holder.out" 2>&1 &
e2e_pids+=($!)
wait_for 300 sh -c 'xdotool search --onlyvisible --name focus-holder >/dev/null' ||
    fail "the GTK window did not show" "$work/holder.out"
holder="$(xdotool search --onlyvisible --name focus-holder | head -n1)"
xdotool windowactivate --sync "$holder" >/dev/null 2>&1
active() { xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//'; }
wait_for 100 sh -c "[ \"\$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //; s/,.*//')\" = \"$(printf '0x%x' "$holder")\" ]" ||
    fail "the GTK window did not get the focus"
before="$(active)"

"$program" --bar-states >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=($app)
bar_shown() { xdotool search --onlyvisible --pid "$app" --name '^Zephlet$' >/dev/null 2>&1; }
wait_for 300 bar_shown || fail "the bar did not show" "$work/app.out"
bar="$(xdotool search --onlyvisible --pid "$app" --name '^Zephlet$' | head -n1)"
xprop -id "$bar" WM_HINTS | grep -q "accepts input or input focus: False" ||
    fail "the bar's window accepts the focus: $(xprop -id "$bar" WM_HINTS)" "$work/app.out"
# Several states come and go (1.2 s each); the focus stays put throughout.
for _ in $(seq 1 30); do
    [ "$(active)" = "$before" ] || fail "the bar took the focus: $(active) instead of $before" "$work/app.out"
    sleep 0.1
done
bar_shown || fail "the bar went away" "$work/app.out"
e2e_terminate "$app" "$work/app.out"
echo "ok: the bar showed without taking the focus"
