#!/usr/bin/env bash
# Screen translation of a region of a real GTK window on X11, English to
# Spanish on the device (Apertium), online off. The real program runs with
# "--screen --print-result"; XTest (xdotool) drags a selection over the two
# English paragraphs of the GTK window and clicks the toolbar's buttons
# where assistive technology says they are.
#   translate: "Translate", the phase done, standard output holds each
#     original followed by "→ " and Apertium's Spanish; Return puts the
#     translated image (72 dpi × scale, the selection's size in pixels, not
#     the plain capture)
#     on the clipboard ("screen_copied" from done) and leaves no overlay.
#   pin: "Pin to Desktop" leaves one window exactly at the selected
#     rectangle (xwininfo), kept above the GTK window after that is
#     activated; a quick click does not move it and Escape then closes it.
# DESKTOP: plain (the default), compositor (xcompmgr) or scale2
# (QT_SCALE_FACTOR=2: the log's sizes are points, half the X pixels).
# Usage: x11_screen_region.sh PATH_TO_ZEPHLET [translate|pin] [DESKTOP]
# The recogniser's dictionaries are still held by its engine when the
# program quits after a read, so leaks are not what this test judges.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/common.sh"
program="$1"
mode="${2:-translate}"
desktop="${3:-plain}"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 and Atspi is not installed"; exit 77; }
for tool in xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
[ -e /usr/share/apertium/modes/eng-spa.mode ] || { echo "Apertium English-Spanish is not installed"; exit 77; }
e2e_home
e2e_xserver
scale=1
if [ "$desktop" = compositor ]; then
    command -v xcompmgr >/dev/null || { echo "xcompmgr is not installed"; exit 77; }
    xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
    e2e_pids+=("$!")
fi
[ "$desktop" = scale2 ] && { export QT_SCALE_FACTOR=2; scale=2; }
first="The house is very big."
second="My friend reads a good book."
e2e_desktop /usr/bin/python3 "$here/gtk_paragraphs.py" "$first" "$second"
e2e_offline_settings es en
target=$(xdotool search --sync --name gtk-paragraphs | head -n1)
xdotool windowactivate --sync "$target" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$target")"
# Even, so that points are whole at 2x.
x0=$((X / 2 * 2 + 10)); y0=$((Y / 2 * 2 + 10)); w=640; h=200
pw=$((w / scale)); ph=$((h / scale))

export LANG=C.UTF-8 LANGUAGE=en QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$program" --screen --print-result --snapshot "$work/shots" >"$work/app.out" 2>"$work/app.err" &
app=$!
e2e_pids+=("$app")
overlay_open() { xdotool search --onlyvisible --name "Zephlet selection" 2>/dev/null | grep -q .; }
wait_for 300 overlay_open || fail "no selection overlay" "$work/app.err"
xdotool mousemove "$x0" "$y0" mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove $((x0 + w * step / 4)) $((y0 + h * step / 4))
    sleep 0.05
done
xdotool mouseup 1
wait_for 100 grep -qs " screen_captured " "$log" || fail "no screen_captured" "$work/app.err"
has() { echo "$1" | grep -qE " $2( |\$)"; }
selected=$(grep " screen_selected " "$log" | tail -n1)
has "$selected" "w=$pw" && has "$selected" "h=$ph" || fail "screen_selected does not have the dragged size" "$log"

# Clicks the toolbar button assistive technology knows by one of the names.
click_button() {
    local at
    at=$(/usr/bin/python3 "$here/atspi_where.py" zephlet "$@" 2>"$work/where.err") ||
        fail "no button named $*" "$work/where.err" "$work/app.err"
    # Qt reports the extents in its own points: X pixels at the scale.
    at="$(echo "$at" | awk -v s="$scale" '{print $1 * s, $2 * s}')"
    # shellcheck disable=SC2086
    xdotool mousemove $at sleep 0.1 click 1
}

if [ "$mode" = translate ]; then
    click_button "Translate" "翻译"
    wait_for 600 grep -qs " screen_phase .*phase=done" "$log" || fail "the translation did not finish" "$work/app.err"
    wait_for 50 grep -qs "→ " "$work/app.out" || fail "no printed result" "$work/app.out"
    for pair in "$first|→ La casa es muy grande." "$second|→ Mi amigo lee un libro bueno."; do
        original="${pair%%|*}"
        translated="${pair#*|}"
        grep -qxF -A1 "$original" "$work/app.out" || fail "the original '$original' is not printed" "$work/app.out"
        grep -xF -A1 "$original" "$work/app.out" | tail -n1 | grep -qxF "$translated" ||
            fail "'$original' is not followed by '$translated'" "$work/app.out"
    done
    xdotool key Return
    wait_for 100 grep -qs " screen_copied .*from=done" "$log" || fail "Return did not copy" "$work/app.err"
    wait_for 50 sh -c "! xdotool search --onlyvisible --name 'Zephlet selection' | grep -q ." ||
        fail "an overlay window is left" "$work/app.err"
    /usr/bin/python3 "$here/clipboard_png.py" "$work/copied.png" || fail "the clipboard holds no image/png"
    /usr/bin/python3 - "$work/copied.png" "$work/shots/capture-image.png" "$w" "$h" "$scale" <<'PY' ||
import struct, sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
data = open(sys.argv[1], "rb").read()
at = data.find(b"pHYs")
assert at > 0, "no resolution stored"
ppm_x, ppm_y, unit = struct.unpack(">IIB", data[at + 4:at + 13])
dpi = 72 * int(sys.argv[5])
assert unit == 1 and round(ppm_x * 0.0254) == dpi and round(ppm_y * 0.0254) == dpi, (ppm_x, ppm_y)
copied = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
plain = GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])
size = (copied.get_width(), copied.get_height())
assert size == (int(sys.argv[3]), int(sys.argv[4])) == (plain.get_width(), plain.get_height()), size
def rgb(image):
    pixels, stride, n = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    return [pixels[y * stride + x * n:y * stride + x * n + 3] for y in range(size[1]) for x in range(size[0])]
changed = sum(1 for a, b in zip(rgb(copied), rgb(plain)) if a != b)
assert changed > 200, f"only {changed} pixels differ from the plain capture"
print("copied image ok:", changed, "pixels translated")
PY
        fail "the copied image is not the translated selection"
    e2e_terminate "$app" "$work/app.err"
    echo "passed (translate)"
    exit 0
fi

click_button "Pin to Desktop" "钉在桌面"
wait_for 100 grep -qs " screen_pinned " "$log" || fail "no screen_pinned" "$work/app.err"
pinned=$(grep " screen_pinned " "$log" | tail -n1)
has "$pinned" "w=$pw" && has "$pinned" "h=$ph" && has "$pinned" "count=1" ||
    fail "screen_pinned does not have the selection's size and one pin" "$log"
wait_for 50 sh -c "! xdotool search --onlyvisible --name 'Zephlet selection' | grep -q ." ||
    fail "an overlay window is left" "$work/app.err"
pin_window() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1; }
wait_for 50 sh -c "xdotool search --onlyvisible --pid $app | grep -q ." || fail "no pin window" "$work/app.err"
pin=$(pin_window)
where() { xwininfo -id "$pin" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'; }
xwininfo -id "$pin" | sed -n '/Absolute/,/Override/p'
[ "$(where)" = "$x0 $y0 $w $h" ] || fail "the pin is at $(where), not at $x0 $y0 $w $h" "$work/app.err"
xprop -id "$pin" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the pin is not kept above"
# The GTK window comes to the front; the pin stays over it.
xdotool windowactivate --sync "$target" 2>/dev/null
sleep 0.3
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' |
    while read -r id; do printf '%d\n' "$id"; done)
echo "$stacking" | grep -qx "$pin" || fail "the pin is not in the window manager's list"
[ "$(echo "$stacking" | grep -nx "$pin" | cut -d: -f1)" -gt "$(echo "$stacking" | grep -nx "$target" | cut -d: -f1)" ] ||
    fail "the pin went under the GTK window"
# A quick click takes the keyboard and leaves the pin where it is.
xdotool mousemove $((x0 + w / 2)) $((y0 + h / 2)) click 1
sleep 0.5
[ "$(where)" = "$x0 $y0 $w $h" ] || fail "a click moved the pin to $(where)" "$work/app.err"
xdotool key Escape
wait_for 50 sh -c "! xdotool search --onlyvisible --pid $app | grep -q ." || fail "Escape did not close the pin"
e2e_terminate "$app" "$work/app.err"
echo "passed (pin)"
