#!/usr/bin/env bash
# The paste box's measure and tracker on a real X11 desktop (Xvfb, openbox):
# the stand-in chat window, dark then light; "zephlet-pastebox measure
# --window" prints the stand-in's input box less the profile's insets
# (within one pixel) and "empty", or the draft's end with --draft; "track"
# tells a move, a click in the window and a desktop switch. With SCALE 2
# the desktop is drawn at twice the scale (the stand-in with GDK_SCALE, the
# tool with QT_SCALE_FACTOR): the stand-in's box, logged in its points, and
# the printed text area agree in points (the tracker is left to scale 1).
# Usage: x11_pastebox_measure.sh PATH_TO_ZEPHLET_PASTEBOX [SCALE]
. "$(dirname "$0")/common.sh"
tool="$1"
scale="${2:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
class="com.tencent.xinWeChat"
command -v openbox >/dev/null || { echo "openbox is not installed"; exit 77; }
command -v xdotool >/dev/null && command -v xprop >/dev/null || { echo "xdotool or xprop is missing"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null || { echo "no GTK for Python"; exit 77; }

e2e_home
e2e_xserver
openbox --sm-disable >"$work/openbox.log" 2>&1 &
e2e_pids+=($!)
wait_for 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    { echo "openbox did not come up:"; cat "$work/openbox.log"; exit 77; }
export NO_AT_BRIDGE=1

# Starts the stand-in with the given switches and waits for its box.
standin() {
    : >"$work/chat.out"
    if [ "$scale" = 1 ]; then
        /usr/bin/python3 "$here/chat_standin.py" "$@" >"$work/chat.out" 2>&1 &
    else
        # Small enough to stay on the 640 x 400 points with the input box in
        # its lower half.
        GDK_SCALE="$scale" /usr/bin/python3 "$here/chat_standin.py" "$@" --size 400x270 --undecorated \
            >"$work/chat.out" 2>&1 &
    fi
    chat_pid=$!
    e2e_pids+=($chat_pid)
    wait_for 300 grep -q " box " "$work/chat.out" || fail "the stand-in did not show" "$work/chat.out"
    # The first box can be logged before the window manager placed the
    # window: wait until the last one is where the server has the window.
    wait_for 300 e2e_standin_placed "$work/chat.out" "$scale" "$class" ||
        fail "the stand-in's box is not where its window is" "$work/chat.out"
    sleep 0.5 # let it paint
}

# Checks the measured text area against the last logged box less the insets.
check_area() {
    local out="$1"
    /usr/bin/python3 - "$work/chat.out" "$out" "$scale" <<'PY' || fail "the text area is not the stand-in's" "$work/chat.out" "$out"
import re, sys
box = [l.split()[2:] for l in open(sys.argv[1]) if " box " in l][-1]
scale = float(sys.argv[3])
# Both in points: GTK logs its own scaled units, the tool prints points.
bx, by, bw, bh = map(float, box)
text = re.search(r"^text \(([^)]*)\)pt", open(sys.argv[2]).read(), re.M)
x, y, w, h = map(float, text.group(1).split(","))
screen_h = 800 / scale
# The side lines are one point wide and the box is found between their
# inner pixel columns: at scale 2 half a point in on each side.
e = 1 - 1 / scale
want = (bx + e + 14.8, screen_h - (by + bh - 39), bw - 2 * e - 14.8 - 14, bh - 11 - 39)
got = (x, y, w, h)
print("want", want, "got", got)
# Within one pixel.
sys.exit(0 if all(abs(a - b) <= 1 / scale + 1e-6 for a, b in zip(want, got)) else 1)
PY
}

[ "$scale" = 1 ] || export QT_SCALE_FACTOR="$scale"
for look in dark light; do
    standin "--$look"
    "$tool" measure --window "$class" "--$look" >"$work/measure.out" 2>&1 ||
        fail "measure failed ($look)" "$work/measure.out"
    grep -qx "empty" "$work/measure.out" || fail "no empty box ($look)" "$work/measure.out"
    check_area "$work/measure.out"
    kill "$chat_pid"
    wait "$chat_pid" 2>/dev/null
done

standin --dark --draft "hello there"
"$tool" measure --window "$class" --dark >"$work/draft.out" 2>&1 || fail "measure failed (draft)" "$work/draft.out"
grep -qx "draft" "$work/draft.out" && grep -q "^end (" "$work/draft.out" || fail "no draft end" "$work/draft.out"

[ "$scale" = 1 ] || { echo "PASSED"; exit 0; }

# The tracker: a move, a click in the window, a desktop switch.
window="$(xdotool search --onlyvisible --class "$class" | head -n1)"
"$tool" track --window "$class" --seconds 10 >"$work/track.out" 2>&1 &
track_pid=$!
sleep 3.5 # the tool's start (the sanitizer build starts slowly)
xdotool windowmove "$window" 200 150
sleep 1.2
xdotool mousemove 400 300 click 1
sleep 1.2
xdotool set_desktop 1
sleep 0.8
xdotool set_desktop 0
wait "$track_pid" || fail "track failed" "$work/track.out"
for line in "moveBegan" "remeasure windowMoved" "remeasure mouseUp" "remeasure spaceChanged"; do
    grep -q " $line\$" "$work/track.out" || fail "track did not say \"$line\"" "$work/track.out"
done
echo "PASSED"
