#!/usr/bin/env bash
# Translations painted over another application's window by the real
# program (--paint-demo) on a real X11 desktop, once with a compositing
# manager (xcompmgr) and once without: the block's pixels are the patch
# colour and the rest of the window is unchanged; a click through the block
# reaches the GTK window; the overlay is back above the window after it is
# raised and follows it when it moves; Alt held hides the blocks; the
# overlay never becomes the active window; without a compositing manager,
# the watch's picker clicked on the overlay picks the GTK window beneath.
# With PROBE (zephlet_overlay_probe) the raise and move latencies are
# measured from the root's structure notices and printed.
# Usage: x11_paint.sh PATH_TO_ZEPHLET [compositor|plain] [PROBE]
source "$(dirname "$0")/common.sh"
program="$1"
mode="${2:-plain}"
probe="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
e2e_home
e2e_xserver
if [ "$mode" = compositor ]; then
    command -v xcompmgr >/dev/null || { echo "xcompmgr is not installed"; exit 77; }
    xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
    e2e_pids+=("$!")
fi
e2e_desktop /usr/bin/python3 "$here/gtk_target.py"
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<'JSON'
{"onboardingCompleted": true, "onlineTranslation": false, "analyticsEnabled": false}
JSON
target=$(xdotool search --sync --name gtk-target | head -n1)
xdotool windowactivate --sync "$target" 2>/dev/null
pixel() { /usr/bin/python3 "$here/pixel.py" "$1" "$2"; }
# The window's frame (its decorations included), where the window list puts
# it and the segments are laid out from.
origin() {
    eval "$(xdotool getwindowgeometry --shell "$target")"
    local extents
    extents=$(xprop -id "$target" _NET_FRAME_EXTENTS | grep -o '[0-9, ]*$' | tr -d ' ')
    ox=$((X - $(echo "${extents:-0,0,0,0}" | cut -d, -f1)))
    oy=$((Y - $(echo "${extents:-0,0,0,0}" | cut -d, -f3)))
}
origin
# The block's middle and a point of the window outside it.
inside() { echo "$((ox + 120)) $((oy + 165))"; }
outside_before=$(pixel $((ox + 400)) $((oy + 165)))
"$program" --paint-demo "$here/paint-scene.json" --snapshot "$work/shots" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
magenta() { [ "$(pixel $(inside))" = "255 0 255" ]; }
wait_for 40 magenta || fail "no patch at the block ($(pixel $(inside)))" "$work/app.out"
# (1) The rest of the window is as it was.
[ "$(pixel $((ox + 400)) $((oy + 165)))" = "$outside_before" ] || fail "pixels outside the block changed" "$work/app.out"
wait_for 50 is_png "$work/shots/paint-overlay.png" || fail "no snapshot of the overlay" "$work/app.out"
# (2) A click through the block lands in the GTK window below.
xdotool mousemove $(inside) click 1
wait_for 30 grep -q "focus 'textview'" "$work/target.log" || fail "the click did not reach the GTK window" "$work/target.log"
# (3) Raised, the window goes over the overlay until the next re-order.
xdotool windowraise "$target"
start=$(date +%s.%N)
wait_for 10 magenta || fail "the overlay did not come back above the raised window" "$work/app.out"
echo "back above the raised window after $(echo "$(date +%s.%N) - $start" | bc) s"
# (4) Moved, the blocks follow.
xdotool windowmove --sync "$target" 300 200
origin
start=$(date +%s.%N)
wait_for 10 magenta || fail "the blocks did not follow the window" "$work/app.out"
echo "at the moved window after $(echo "$(date +%s.%N) - $start" | bc) s"
# (5) Alt held hides the blocks; released, they are back.
xdotool keydown alt
wait_for 10 sh -c "! [ \"\$(/usr/bin/python3 '$here/pixel.py' $(inside))\" = '255 0 255' ]" ||
    { xdotool keyup alt; fail "holding Alt did not hide the blocks" "$work/app.out"; }
xdotool keyup alt
wait_for 10 magenta || fail "releasing Alt did not show the blocks" "$work/app.out"
# The latencies, measured in C++ from the root's notices (no process per
# look): printed, not judged; the probe fails only when the overlay never
# follows.
if [ -n "$probe" ]; then
    "$probe" "$target" "$app" 12 >"$work/probe.out" 2>&1 || fail "the overlay did not follow the probe's raises and moves" "$work/probe.out"
    cat "$work/probe.out"
    origin
    wait_for 10 magenta || fail "the blocks are not at the window after the probe" "$work/app.out"
fi
# (6) The overlay never became the active window.
active=$(xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*')
[ "$((active))" -eq "$((target))" ] || fail "the active window is $active, not the GTK window $target" "$work/app.out"
# (7) The watch's picker passes over the program's own overlay: a click on
# the painted block picks the window beneath it, never the overlay.
if [ "$mode" = plain ]; then
    xdotool key ctrl+alt+f
    wait_for 100 grep -qs " watch_pick$" "$log" || fail "the watch hot key did not open the picker" "$work/app.out"
    xdotool mousemove $(inside) click 1
    wait_for 200 grep -qs " watch_start " "$log" || fail "a click on the program's own overlay picked nothing" "$work/app.out"
    grep " watch_start " "$log"
    grep -q " watch_pick_rejected" "$log" && fail "the program's own overlay was offered to the picker" "$work/app.out"
    target_pid=$(xprop -id "$target" _NET_WM_PID | grep -o '[0-9]*$')
    grep " watch_start " "$log" | grep -q "app=$(cat "/proc/$target_pid/comm")" ||
        fail "the pick was not the GTK window under the overlay" "$work/app.out"
fi
e2e_terminate "$app" "$work/app.out"
echo "passed ($mode)"
