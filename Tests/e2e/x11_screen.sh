#!/usr/bin/env bash
# Screen translation's selection and capture on a real X11 desktop: the
# real program started with --screen over the GTK target, a rectangle
# dragged with XTest (xdotool) over the GTK window; the log has
# "screen_begin", "screen_selected" with the dragged size in points and
# "screen_captured" with points × scale pixels; the saved capture equals the
# same area read before the overlay opened (no dimming, outline or
# handles); Escape ends it with "screen_cancelled" and no overlay window is
# left. Modes: compositor (xcompmgr), plain, scale2 (QT_SCALE_FACTOR=2).
# Usage: x11_screen.sh PATH_TO_ZEPHLET [compositor|plain|scale2]
source "$(dirname "$0")/common.sh"
program="$1"
mode="${2:-plain}"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
e2e_home
e2e_xserver
scale=1
if [ "$mode" = compositor ]; then
    command -v xcompmgr >/dev/null || { echo "xcompmgr is not installed"; exit 77; }
    xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
    e2e_pids+=("$!")
fi
[ "$mode" = scale2 ] && { export QT_SCALE_FACTOR=2; scale=2; }
e2e_desktop /usr/bin/python3 "$here/gtk_target.py"
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<'JSON'
{"onboardingCompleted": true, "onlineTranslation": false, "analyticsEnabled": false}
JSON
target=$(xdotool search --sync --name gtk-target | head -n1)
xdotool windowactivate --sync "$target" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$target")"
# An area of the window in X pixels (even, so points are whole at 2x).
x0=$((X / 2 * 2 + 40)); y0=$((Y / 2 * 2 + 30)); w=300; h=140
/usr/bin/python3 "$here/region.py" "$x0" "$y0" "$w" "$h" "$work/before.png"
"$program" --screen --snapshot "$work/shots" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " screen_begin " "$log" || fail "no screen_begin" "$work/app.out"
overlay() { xdotool search --onlyvisible --name "Zephlet selection" 2>/dev/null | head -n1; }
wait_for 100 sh -c "xdotool search --onlyvisible --name 'Zephlet selection' | grep -q ." ||
    fail "no selection overlay" "$work/app.out"
xdotool mousemove "$x0" "$y0" mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove $((x0 + w * step / 4)) $((y0 + h * step / 4))
    sleep 0.05
done
xdotool mouseup 1
wait_for 100 grep -qs " screen_captured " "$log" || fail "no screen_captured" "$work/app.out" "$log"
selected=$(grep " screen_selected " "$log" | tail -n1)
captured=$(grep " screen_captured " "$log" | tail -n1)
echo "$selected"
echo "$captured"
has() { echo "$1" | grep -qE " $2( |\$)"; }
has "$selected" "w=$((w / scale))" && has "$selected" "h=$((h / scale))" ||
    fail "screen_selected does not have the dragged size" "$log"
has "$captured" "w=$w" && has "$captured" "h=$h" ||
    fail "screen_captured does not have points x scale pixels" "$log"
wait_for 50 is_png "$work/shots/capture-image.png" || fail "no capture-image.png" "$work/app.out"
/usr/bin/python3 "$here/region.py" --same "$work/before.png" "$work/shots/capture-image.png" ||
    fail "the capture is not the area as it was before the overlay" "$work/app.out"
xdotool key Escape
wait_for 50 grep -qs " screen_cancelled" "$log" || fail "Escape did not end the session" "$work/app.out"
wait_for 50 sh -c "! xdotool search --onlyvisible --name 'Zephlet selection' | grep -q ." ||
    fail "an overlay window is left" "$work/app.out"
e2e_terminate "$app" "$work/app.out"
echo "passed ($mode)"
