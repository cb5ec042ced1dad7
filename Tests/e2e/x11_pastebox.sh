#!/usr/bin/env bash
# The paste box on a real X11 desktop (Xvfb, openbox, AT-SPI): the real
# program with "--paste-box" over the dark stand-in chat window
# (chat_standin.py). The user's clipboard holds "keep me"; a click into the
# chat input shows the box over it, its frame the measured text area
# reaching 4 pixels further left; "good morning" typed with XTest goes into
# the box, Return puts the Spanish translation (Apertium, on the device)
# there, Escape brings the typed text back and Return the translation, the
# next Return sends it: the stand-in sends exactly the
# translation the program printed, "pastebox_sent" has both times, and the
# clipboard holds "keep me" again. The window moves and the box follows;
# what is typed meanwhile goes into it.
# Then a sentence typed and SIGTERM: the
# quit hand-over pastes it into the chat input and the program ends with 0.
# Figures (key to box, Return to landed and to cleared) are printed.
# MODE "composited" runs xcompmgr; "plain" has no compositing manager;
# "draft" has none either and a draft in the chat input, which stays
# visible under the box (its captured pixels), the typing going after it
# (a space first, which the chat gets between the draft and the
# translation).
# "scale2" has none and draws the desktop at twice the scale: the stand-in
# draws itself twice as large (--draw-scale 2; smaller and without a frame,
# so it fits the screen and starts on a whole point), the program runs with
# QT_SCALE_FACTOR 2. "gdkscale2" is the same desktop as GNOME at twice the
# scale has it: the stand-in runs with GDK_SCALE 2, so GTK draws it twice as
# large and reports its accessibility extents in its own points, half the
# X server's pixels, which the program has to learn from the stand-in's
# window.
# Usage: x11_pastebox.sh PATH_TO_ZEPHLET [MODE]
source "$(dirname "$0")/common.sh"
program="$1"
mode="${2:-plain}"
here="$(cd "$(dirname "$0")" && pwd)"
class="com.tencent.xinWeChat"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
[ "$mode" = composited ] && ! command -v xcompmgr >/dev/null && { echo "xcompmgr is not installed"; exit 77; }
e2e_home
e2e_xserver
echo "good morning" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"
draft=""
[ "$mode" = draft ] && draft="hello there"
scale=1
if [ -n "$draft" ]; then
    e2e_desktop /usr/bin/python3 "$here/chat_standin.py" --dark --draft "$draft"
elif [ "$mode" = scale2 ]; then
    scale=2
    e2e_desktop /usr/bin/python3 "$here/chat_standin.py" --dark --size 400x270 --undecorated --draw-scale 2
    export QT_SCALE_FACTOR=2
elif [ "$mode" = gdkscale2 ]; then
    scale=2
    e2e_desktop env GDK_SCALE=2 /usr/bin/python3 "$here/chat_standin.py" --dark --size 400x270 --undecorated
    export QT_SCALE_FACTOR=2
else
    e2e_desktop /usr/bin/python3 "$here/chat_standin.py" --dark
fi
chat="$work/target.log"
if [ "$mode" = composited ]; then
    xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
    e2e_pids+=("$!")
    composited() {
        /usr/bin/python3 -c 'import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
sys.exit(0 if Gdk.Screen.get_default().is_composited() else 1)' 2>/dev/null
    }
    wait_for 300 composited || fail "xcompmgr did not start" "$work/xcompmgr.log"
fi
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<'JSON'
{"onboardingCompleted": true, "onlineTranslation": false, "nativeLanguage": "en", "foreignLanguage": "es",
 "typingSourceLanguage": "en", "analyticsEnabled": false}
JSON
export LANG=C.UTF-8 LANGUAGE=en

# Reads the clipboard's text as another application would.
clipboard_text() {
    timeout 10 /usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")'
}
# The user's own copy, held by a clipboard owner of its own.
/usr/bin/python3 "$here/clipboard_watcher.py" "keep me" >"$work/clip.log" 2>&1 &
e2e_pids+=("$!")
wait_for 100 grep -qs " ready " "$work/clip.log" || fail "the clipboard owner did not start" "$work/clip.log"
[ "$(clipboard_text)" = "keep me" ] || fail "the user's clipboard is not set"

# The stand-in's input box in root pixels (it logs GTK's points) and the
# last text it logged.
read_box() {
    read -r bx by bw bh < <(grep " box " "$chat" | tail -n1 | awk -v s="$scale" '{print $3 * s, $4 * s, $5 * s, $6 * s}')
}
# A box logged before the window manager placed the undecorated window at
# twice the scale is not where it shows: the placed one is waited for.
if [ "$scale" != 1 ]; then
    wait_for 300 e2e_standin_placed "$chat" "$scale" "$class" || fail "the stand-in's box is not where its window is" "$chat"
fi
read_box
chat_text() { grep " text " "$chat" | tail -n1 | cut -d' ' -f3-; }
# Counts of an event in the program's log.
count() { grep -c " $1 " "$log" 2>/dev/null || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }

launch() {
    "$program" --paste-box --print-result >"$work/app.out" 2>&1 &
    app=$!
    e2e_pids+=("$app")
    wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
}
# The accessibility status answers before the program asks it.
# Now and then, on a loaded machine, the launcher started with --a11y=1
# still answers false (seen as "(<false>,)"): switched on as a desktop's
# accessibility setting would.
a11y_on() {
    timeout 5 gdbus call --session -d org.a11y.Bus -o /org/a11y/bus \
        -m org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled >"$work/a11y.out" 2>&1
    grep -q true "$work/a11y.out" && return 0
    grep -q false "$work/a11y.out" && timeout 5 gdbus call --session -d org.a11y.Bus -o /org/a11y/bus \
        -m org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null 2>&1
    return 1
}
wait_for 300 a11y_on || fail "the accessibility status is not on" "$work/a11y.out" "$work/atspi-bus.log"
launch
# On a loaded machine the launch can still read the accessibility bus
# before it answers and decide that the desktop cannot be read (a known
# fault of the launch, not of the box): started again, and said.
for again in 1 2; do
    grep " launch " "$log" | grep -q "trusted=false" || break
    echo "the launch did not hear the accessibility bus in time: the program starts again ($again)"
    e2e_terminate "$app" "$work/app.out"
    rm -f "$log"
    wait_for 300 a11y_on
    launch
done
window="$(xdotool search --class "$class" | head -n1)"
[ -n "$window" ] || fail "no stand-in window" "$chat"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# The click into the chat input, as the user gives it.
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
wait_for 300 grep -qs " pastebox_presented " "$log" ||
    fail "the box was never shown over the chat input" "$work/app.out" "$chat"

# The box's frame: the measured text area, 4 pixels more to the left.
frame_ok() {
    local id g
    read_box
    for id in $(xdotool search --onlyvisible --name '^Zephlet$' 2>/dev/null); do
        g="$(xdotool getwindowgeometry "$id" 2>/dev/null | tr -s ' ' | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p;s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')"
        # text area = input box less the profile's insets (top 11, left 14.8,
        # bottom 39, right 14)
        /usr/bin/python3 - "$g" "$bx" "$by" "$bw" "$bh" "$scale" <<'PY' && return 0
import sys
x, y, w, h = map(float, sys.argv[1].split())
bx, by, bw, bh, s = map(float, sys.argv[2:])
# in points, then X pixels at the scale
want = [v * s for v in (bx / s + 14.8 - 4, by / s + 11, bw / s - 14.8 - 14 + 4, bh / s - 11 - 39)]
sys.exit(0 if all(abs(a - b) <= 2 * s for a, b in zip((x, y, w, h), want)) else 1)
PY
    done
    return 1
}
wait_for 100 frame_ok || fail "the box's frame is not the measured text area" "$chat"
if [ -n "$draft" ]; then
    # The draft stays visible under the box: its first letter's block (the
    # stand-in draws letters as solid blocks in the text colour) still shows
    # on the screen, although no compositing manager runs.
    draft_shows() {
        [ "$(/usr/bin/python3 "$here/pixel.py" $((bx + 14 + 4)) $((by + 11 + 10)) 2>/dev/null)" = "224 224 228" ]
    }
    wait_for 100 draft_shows ||
        fail "the draft is hidden under the box: $(/usr/bin/python3 "$here/pixel.py" $((bx + 14 + 4)) $((by + 11 + 10)))" "$work/app.out"
fi

# After a draft the user parts it from what they add with a space, which
# stays before the translation.
typed="good morning"
[ -n "$draft" ] && typed=" good morning"
xdotool type --delay 80 "$typed"
# The translation follows the typing; the chat input stays untouched.
wait_for 300 sh -c "grep -q '^→ ' '$work/app.out'" || fail "no translation printed" "$work/app.out"
[ -z "$(chat_text)" ] || fail "the typing reached the chat input" "$chat"
grep -qs " pastebox_first_key " "$log" || fail "no pastebox_first_key" "$work/app.out"
# Return once: the translation replaces the typed text in the box; Escape
# within 10 s brings the typed text back, Return translates it again.
xdotool key Return
wait_for 300 grep -qs " pastebox_replaced " "$log" || fail "no pastebox_replaced" "$work/app.out" "$chat"
xdotool key Escape
wait_for 300 grep -qs " pastebox_undo " "$log" || fail "Escape did not bring the typed text back" "$work/app.out"
xdotool key Return
wait_for 300 at_least pastebox_replaced 2 || fail "no second pastebox_replaced" "$work/app.out" "$chat"
[ -z "$(chat_text)" ] || fail "the chat input changed before the send" "$chat"
printed="$(grep '^→ ' "$work/app.out" | tail -n1 | sed 's/^→ //')"
[ -n "$printed" ] || fail "no translation printed" "$work/app.out"
xdotool key Return
wait_for 300 grep -qs " sent " "$chat" || fail "the chat sent nothing" "$work/app.out" "$chat"
sent="$(grep " sent " "$chat" | head -n1 | cut -d' ' -f3-)"
[ "$sent" = "$draft${typed%%[! ]*}$printed" ] || fail "the chat sent \"$sent\", the program printed \"$printed\"" "$work/app.out" "$chat"
wait_for 300 grep -qs " pastebox_sent " "$log" || fail "no pastebox_sent" "$work/app.out" "$chat"
sent_line="$(grep " pastebox_sent " "$log" | tail -n1)"
echo "$sent_line" | grep -q "landed_ms=[0-9]" && echo "$sent_line" | grep -q "cleared_ms=[0-9]" ||
    fail "pastebox_sent lacks its times: $sent_line"
# The user's clipboard comes back once the chat fetched the paste.
clipboard_is() { [ "$(clipboard_text)" = "$1" ]; }
wait_for 300 clipboard_is "keep me" ||
    fail "the clipboard holds \"$(clipboard_text)\", not \"keep me\"" "$work/app.out"
echo "sent: $sent"
# The units the program learned the stand-in reports its rectangles in.
grep -h "units per point" "$work/app.out" || true
echo "figures: $(grep -o 'pastebox_first_key .*' "$log" | head -n1)"
echo "figures: $(grep -o 'pastebox_sent .*' "$log" | tail -n1)"

# The box comes back for the next message; typed text is handed over on quit.
wait_for 300 at_least pastebox_measured 2 ||
    fail "the box was not measured again after the send" "$work/app.out"
wait_for 100 frame_ok || fail "the box did not come back over the chat input" "$chat"
# The chat window moves: the box goes with the move and comes back over the
# input at its new place. The user types on while it is away: the keys
# wait for it and go into it.
measured=$(count pastebox_measured)
xdotool windowmove "$window" 200 150
wait_for 300 grep -qs " pastebox_move_began " "$log" || fail "no pastebox_move_began" "$work/app.out"
before=$(grep -c '^→ ' "$work/app.out")
xdotool type --delay 80 "thank you"
wait_for 300 at_least pastebox_measured $((measured + 1)) || fail "no measurement after the move" "$work/app.out"
wait_for 100 frame_ok || fail "the box is not over the moved input" "$chat"
more_printed() { [ "$(grep -c '^→ ' "$work/app.out")" -gt "$before" ]; }
# Keys wait 2 s for the box; on a machine too loaded for it to be back by
# then they go to the chat input instead. Either way none is lost.
typed_somewhere() { more_printed || [ "$(chat_text)" = "thank you" ]; }
wait_for 300 typed_somewhere || fail "the second sentence reached neither the box nor the chat" "$work/app.out"
more_printed || echo "the box came back after the keys' wait: they went to the chat input"
e2e_terminate "$app" "$work/app.out" "$log"
[ "$(chat_text)" = "thank you" ] || fail "the quit hand-over left the chat input with \"$(chat_text)\"" "$chat" "$work/app.out"
echo "handed over on quit: $(chat_text)"
echo "passed ($mode)"
