#!/usr/bin/env bash
# The paste box with a composing input method on X11: IBus with its Pinyin
# engine (libpinyin) runs, and the real program ("--paste-box", Qt's IBus
# input context) lays the box over the stand-in chat's input. Whether the
# input method composes the very first letter after the box took the
# keyboard decides whether the box needs a warm-up (holding that letter
# and probing until the method answers): one letter typed the moment the
# window system gives the box the keyboard must open a composition
# ("pastebox_first_key composing=true", the source read as composing), and
# no warm-up may run. Skipped (77) without IBus and its Pinyin engine.
# Usage: x11_pastebox_ime.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
class="com.tencent.xinWeChat"
command -v ibus-daemon >/dev/null || { echo "IBus is not installed"; exit 77; }
[ -f /usr/share/ibus/component/libpinyin.xml ] || { echo "IBus's Pinyin engine (ibus-libpinyin) is not installed"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop /usr/bin/python3 "$here/chat_standin.py" --dark
chat="$work/target.log"
e2e_offline_settings en es

# IBus on the session bus, its address in the home's configuration, where
# the program and Qt's input context look for it; the Pinyin engine chosen.
ibus-daemon --panel=disable --replace >"$work/ibus.log" 2>&1 &
e2e_pids+=("$!")
ibus_ready() {
    timeout 5 ibus engine libpinyin >/dev/null 2>&1
    [ "$(timeout 5 ibus engine 2>/dev/null)" = libpinyin ]
}
wait_for 300 ibus_ready || fail "IBus did not take its Pinyin engine" "$work/ibus.log"
export QT_IM_MODULE=ibus LANG=C.UTF-8 LANGUAGE=en

count() { grep -c " $1 " "$log" 2>/dev/null || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
"$program" --paste-box --print-result >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
read -r bx by bw bh < <(grep " box " "$chat" | tail -n1 | awk '{print $3, $4, $5, $6}')
window="$(xdotool search --class "$class" | head -n1)"
[ -n "$window" ] || fail "no stand-in window" "$chat"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# The window system's keyboard focus is on the box (its window is named
# "Zephlet"): the first letter goes now.
box_has_keyboard() {
    local focus
    focus="$(xdotool getwindowfocus 2>/dev/null)" || return 1
    [ "$(xdotool getwindowname "$focus" 2>/dev/null)" = Zephlet ]
}
# The first key's report: it must compose, the source read as composing.
first_key_composed() {
    wait_for 300 at_least pastebox_first_key "$1" || fail "no pastebox_first_key" "$work/app.out"
    local line
    line="$(grep " pastebox_first_key " "$log" | tail -n1)"
    echo "figures: ${line#* }"
    echo "$line" | grep -q "ime=composes" || fail "the program does not read IBus's Pinyin as composing: $line" "$work/app.out"
    echo "$line" | grep -q "composing=true" ||
        fail "the first letter of the take was not composed ($2): $line" "$work/app.out" "$work/ibus.log"
}

xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
wait_for 300 grep -qs " pastebox_presented " "$log" || fail "the box was never shown" "$work/app.out" "$chat"
wait_for 300 box_has_keyboard || fail "the box never took the keyboard" "$work/app.out"
xdotool key n
first_key_composed 1 "typed once the box had the keyboard"
[ "$(count pastebox_ime_warm)" = 0 ] || fail "a warm-up ran although the method composed at once" "$work/app.out"
[ -z "$(grep " text " "$chat" | tail -n1 | cut -d' ' -f3-)" ] || fail "a letter reached the chat input" "$chat"
e2e_terminate "$app" "$work/app.out" "$log"
echo "passed"
