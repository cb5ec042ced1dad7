#!/usr/bin/env bash
# The input bar at a chat window whose input box it cannot read (X11, Xvfb,
# openbox, AT-SPI): the real program, the light stand-in chat window
# (chat_standin.py) focused, and the input-bar hot key (Ctrl+Alt+Space).
# The program measures the window's input box from its pixels ("input_box"
# with found=true) and the bar shows when a letter is typed; the box and
# the bar's place are printed.
# Usage: x11_input_box.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
class="com.tencent.xinWeChat"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null && command -v xwininfo >/dev/null || { echo "xdotool or xwininfo is missing"; exit 77; }
e2e_home
e2e_xserver
# The program draws light here (no desktop scheme says dark), and the box is
# looked for in its own appearance's colours: the light stand-in.
e2e_desktop /usr/bin/python3 "$here/chat_standin.py" --light
chat="$work/target.log"
e2e_offline_settings en es
export LANG=C.UTF-8 LANGUAGE=en

window="$(xdotool search --onlyvisible --class "$class" | head -n1)"
[ -n "$window" ] || fail "no stand-in window" "$chat"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# The stand-in's input box (root pixels), once it is where the window is.
placed() {
    local x
    x="$(xwininfo -id "$window" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')"
    [ -n "$x" ] && grep " box " "$chat" | tail -n1 | awk -v x="$x" '{ exit !($3 == x + 10) }'
}
wait_for 300 placed || fail "the stand-in's box is not where its window is" "$chat"
read -r bx by bw bh < <(grep " box " "$chat" | tail -n1 | awk '{print $3, $4, $5, $6}')

"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
grep " launch " "$log" | grep -q "hotkeys=true" || fail "the input-bar hot key was not registered" "$work/app.out"

# The hot key, pressed again while the program has not armed the bar yet
# (a loaded machine may still be reading the desktop at the first press).
armed() { grep -qs " input_box " "$log"; }
for attempt in 1 2 3; do
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+alt+space
    wait_for 100 armed && break
done
wait_for 300 armed || fail "no input box was measured" "$work/app.out" "$chat"
grep " input_box " "$log" | tail -n1 | grep -q "found=true" || fail "the input box was not found" "$work/app.out"

# The first letter typed shows the armed bar.
xdotool type --delay 50 "h"
wait_for 300 grep -qs " revealed " "$log" || fail "the bar was never shown" "$work/app.out"

# The bar's window is on the screen; where it sits is printed with the box.
bar_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
        xwininfo -id "$id" | sed -n 's/.*Absolute upper-left \([XY]\): *\(-*[0-9]*\).*/\1=\2/p;s/.*\(Width\|Height\): *\([0-9]*\).*/\1=\2/p' |
            tr '\n' ' ' >"$work/bar.out"
        return 0
    done
    return 1
}
wait_for 300 bar_window || fail "no bar window is shown" "$work/app.out"
echo "input box (root pixels): $bx $by $bw $bh; bar: $(cat "$work/bar.out")"
grep " placed " "$log" | tail -n1
grep " input_box " "$log" | tail -n1
e2e_terminate "$app" "$work/app.out"
echo "PASSED"
