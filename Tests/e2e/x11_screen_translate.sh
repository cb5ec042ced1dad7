#!/usr/bin/env bash
# Screen translation's result on a real X11 desktop, English to Spanish on
# the device (Apertium), online off. The real program translates a rendered
# page taken as a clipboard image ("--clipboard-image --image PAGE
# --print-result"): standard output holds each original followed by "→ "
# and Apertium's Spanish; Return puts the translated image on the
# clipboard as image/png at 72 dpi whose pixels at a block are the block's
# patch colour ("screen_copied" from done) and leaves no overlay. With only
# text on the clipboard the toast shows (its snapshot is saved) and no
# overlay opens. A named file that cannot be read (missing, empty, cut
# short, no image) ends the run with a failure naming it, and the text on
# the clipboard is never read in its place.
# Usage: x11_screen_translate.sh PATH_TO_ZEPHLET PATH_TO_ZEPHLET_PAINT
# The recogniser's loaded dictionaries are still held by its engine when
# the program quits after a read (tesseract's DawgLoader), so leaks are not
# what this test judges.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/common.sh"
program="$1"
painter="$2"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
[ -e /usr/share/apertium/modes/eng-spa.mode ] || { echo "Apertium English-Spanish is not installed"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop sh -c 'echo " ready "; exec sleep 100000'
e2e_offline_settings es en

# The page: two English paragraphs, black on white.
cat >"$work/page.json" <<'JSON'
{"size": [700, 300], "fontSize": 22, "segments": [
 {"id": "a", "text": "x", "frame": [30, 40, 600, 30], "lineHeight": 30, "translation": "The house is very big.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}},
 {"id": "b", "text": "y", "frame": [30, 160, 600, 30], "lineHeight": 30, "translation": "My friend reads a good book.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}}]}
JSON
QT_QPA_PLATFORM=offscreen "$painter" "$work/page.json" --png "$work/page.png" >/dev/null ||
    fail "the page could not be drawn"

overlay_open() { xdotool search --onlyvisible --name "Zephlet selection" 2>/dev/null | grep -q .; }

# 1. The page translated, then Return.
"$program" --clipboard-image --image "$work/page.png" --print-result --snapshot "$work/shots" \
    >"$work/app.out" 2>"$work/app.err" &
app=$!
e2e_pids+=("$app")
wait_for 600 grep -qs " screen_phase .*phase=done" "$log" || fail "the translation did not finish" "$work/app.err"
wait_for 50 grep -qs "→ Mi amigo" "$work/app.out" || fail "no printed result" "$work/app.out"
for pair in "The house is very big.|→ La casa es muy grande." "My friend reads a good book.|→ Mi amigo lee un libro bueno."; do
    original="${pair%%|*}"
    translated="${pair#*|}"
    grep -qxF -A1 "$original" "$work/app.out" || fail "the original '$original' is not printed" "$work/app.out"
    grep -xF -A1 "$original" "$work/app.out" | tail -n1 | grep -qxF "$translated" ||
        fail "'$original' is not followed by '$translated'" "$work/app.out"
done
wait_for 50 overlay_open || fail "no overlay" "$work/app.err"
xdotool key Return
wait_for 100 grep -qs " screen_copied .*from=done" "$log" || fail "Return did not copy" "$work/app.err"
wait_for 50 sh -c "! xdotool search --onlyvisible --name 'Zephlet selection' | grep -q ." ||
    fail "an overlay window is left" "$work/app.err"
/usr/bin/python3 "$here/clipboard_png.py" "$work/copied.png" || fail "the clipboard holds no image/png"
/usr/bin/python3 - "$work/copied.png" <<'PY' || fail "the copied image is not the translated page"
import struct, sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
data = open(sys.argv[1], "rb").read()
at = data.find(b"pHYs")
assert at > 0, "no resolution stored"
ppm_x, ppm_y, unit = struct.unpack(">IIB", data[at + 4:at + 13])
assert unit == 1 and round(ppm_x * 0.0254) == 72 and round(ppm_y * 0.0254) == 72, (ppm_x, ppm_y)
image = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
assert (image.get_width(), image.get_height()) == (700, 300), (image.get_width(), image.get_height())
pixels, stride, n = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
def colour(x, y):
    o = y * stride + x * n
    return tuple(pixels[o:o + 3])
# The first block starts where "The house" was: its top-left inside is the
# patch colour (the page's white); the English ink under it is covered.
assert colour(31, 42) == (255, 255, 255), colour(31, 42)
dark = sum(1 for x in range(30, 400) for y in range(40, 70) if sum(colour(x, y)) < 200)
assert dark > 20, "no translated text drawn"
print("copied image ok")
PY
e2e_terminate "$app" "$work/app.err"

# 2. Only text on the clipboard: the toast, no overlay.
/usr/bin/python3 "$here/clipboard_png.py" --text "just words" >"$work/owner.out" 2>&1 &
e2e_pids+=("$!")
wait_for 50 grep -qs ready "$work/owner.out" || fail "the clipboard owner did not start"
"$program" --clipboard-image --snapshot "$work/shots2" >"$work/app2.out" 2>"$work/app2.err" &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " screen_no_clipboard_image" "$log" || fail "no screen_no_clipboard_image" "$work/app2.err"
wait_for 50 is_png "$work/shots2/capture-toast.png" || fail "no toast snapshot" "$work/app2.err"
overlay_open && fail "an overlay opened without an image"
e2e_terminate "$app" "$work/app2.err"

# 3. Named files that cannot be read, with "just words" still on the clipboard.
: >"$work/empty.png"
head -c 60 "$work/page.png" >"$work/cut.png"
printf 'RIFF\020\0\0\0WEBPVP8 not an image' >"$work/words.webp"
for bad in "$work/missing.png" "$work/empty.png" "$work/cut.png" "$work/words.webp"; do
    before=$(grep -c " screen_" "$log")
    status=0
    timeout 120 "$program" --clipboard-image --image "$bad" --print-result >"$work/bad.out" 2>"$work/bad.err" ||
        status=$?
    { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; } || fail "'$bad' ended with status $status" "$work/bad.err"
    grep -qF "$bad" "$work/bad.err" || fail "the message does not name '$bad'" "$work/bad.err"
    grep -q "just words" "$work/bad.out" && fail "the clipboard's text was read in place of '$bad'" "$work/bad.out"
    [ "$(grep -c " screen_" "$log")" = "$before" ] || fail "a screen translation started for '$bad'" "$log"
done
echo "passed"
