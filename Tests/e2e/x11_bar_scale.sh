#!/usr/bin/env bash
# The input bar at a GTK entry on a desktop at twice the scale as GNOME has
# it on X11 (Xvfb, openbox, AT-SPI): the GTK target (gtk_target.py) runs
# with GDK_SCALE 2, so it reports its accessibility rectangles in GTK's
# points, half the X server's pixels; the real program runs with
# QT_SCALE_FACTOR 2. The input-bar hot key arms the bar at the entry and a
# typed word shows it: the bar lies within the target's window, its left
# edge at the entry's, right below or above it. The places are printed.
# Usage: x11_bar_scale.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null && command -v xwininfo >/dev/null || { echo "xdotool or xwininfo is missing"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop env GDK_SCALE=2 /usr/bin/python3 "$here/gtk_target.py"
e2e_offline_settings en es
export LANG=C.UTF-8 LANGUAGE=en QT_SCALE_FACTOR=2
echo "$(date +%T) starting the program"
"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
grep " launch " "$log" | grep -q "hotkeys=true" || fail "the input-bar hot key was not registered" "$work/app.out"
window="$(xdotool search --name '^gtk-target$' | head -n1)"
[ -n "$window" ] || fail "no target window" "$work/target.log"
echo "$(date +%T) launched; activating the target"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
wait_for 300 grep -qs " focus 'entry'" "$work/target.log" || fail "the entry did not take the focus" "$work/target.log"

# The entry's rectangle as the target reports it (GTK's points), times 2.
entry_pixels() {
    timeout 20 /usr/bin/python3 - <<'PY'
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
d = Atspi.get_desktop(0)
def first_entry(n, depth=0):
    if n.get_role_name() == "text" and n.get_state_set().contains(Atspi.StateType.SINGLE_LINE):
        return n
    for j in range(min(n.get_child_count(), 50)):
        c = n.get_child_at_index(j)
        found = c is not None and depth < 10 and first_entry(c, depth + 1)
        if found:
            return found
    return None
for i in range(d.get_child_count()):
    a = d.get_child_at_index(i)
    if a is not None and a.get_name() == "gtk_target.py":
        e = first_entry(a)
        if e:
            r = e.get_extents(Atspi.CoordType.SCREEN)
            print(r.x * 2, r.y * 2, r.width * 2, r.height * 2)
PY
}
# The target's window in X pixels, and the bar's.
geometry() {
    xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Absolute upper-left [XY]: *\(-*[0-9]*\).*/\1/p;s/.*\(Width\|Height\): *\([0-9]*\).*/\2/p' | tr '\n' ' '
}
entry="$(entry_pixels)"
[ -n "$entry" ] || fail "the target's entry is not on the accessibility bus"
read -r ex ey ew eh <<<"$entry"
read -r wx wy ww wh <<<"$(geometry "$window")"
# The entry's place (GTK's points times 2) lies in the window as the X
# server has it: the target does report points.
[ "$ex" -ge "$((wx - 2))" ] && [ "$ey" -ge "$((wy - 2))" ] && [ "$((ex + ew))" -le "$((wx + ww + 2))" ] ||
    fail "the entry at $entry is not in the target's window at $wx $wy $ww $wh"

echo "$(date +%T) the hot key"
xdotool key ctrl+alt+space
wait_for 300 grep -qs " armed " "$log" || fail "the bar was not armed" "$work/app.out"
xdotool type --delay 80 "good"
bar_ok() {
    local id bx by bw bh
    for id in $(xdotool search --onlyvisible --name '^Zephlet$' 2>/dev/null); do
        read -r bx by bw bh <<<"$(geometry "$id")"
        [ -n "$bh" ] || continue
        bar="$bx $by $bw $bh"
        # Left edge at the entry's (within 40 pixels), inside the window, and
        # right below or right above the entry (within 80 pixels).
        [ "$bx" -ge "$((wx - 2))" ] && [ "$bx" -le "$((ex + 40))" ] && [ "$bx" -ge "$((ex - 40))" ] || continue
        { [ "$by" -ge "$((ey + eh - 80))" ] && [ "$by" -le "$((ey + eh + 80))" ]; } ||
            { [ "$((by + bh))" -ge "$((ey - 80))" ] && [ "$((by + bh))" -le "$((ey + 80))" ]; } || continue
        return 0
    done
    return 1
}
echo "$(date +%T) typed; waiting for the bar"
bar=""
wait_for 300 bar_ok || fail "the bar at \"$bar\" is not at the entry at $entry (window $wx $wy $ww $wh)" "$work/app.out"
echo "entry: $entry; window: $wx $wy $ww $wh; bar: $bar"
grep -h "units per point" "$work/app.out" || true
e2e_terminate "$app" "$work/app.out"
echo "passed"
