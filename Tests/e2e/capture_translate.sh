#!/usr/bin/env bash
# The capture translation view of the real program on an image file, as
# the screen-translation session opens it, English to Spanish on the
# device (Tesseract, Apertium), online off, offscreen: "--capture-translate
# PAGE --snapshot DIR --print-result" prints each read line followed by
# "→ " and its Spanish, saves the image page, the text page and the baked
# image, and ends by itself; reading the baked image again finds Spanish
# where the English stood, and the English no more. A missing file and one
# that is no image end the program with a message naming them.
# Usage: capture_translate.sh PATH_TO_ZEPHLET PATH_TO_ZEPHLET_PAINT PATH_TO_ZEPHLET_READ
# The recogniser's loaded dictionaries are still held by its engine when
# the program quits after a read, so leaks are not what this test judges.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/common.sh"
program="$1"
painter="$2"
reader="$3"
[ -e /usr/share/apertium/modes/eng-spa.mode ] || { echo "Apertium English-Spanish is not installed"; exit 77; }
command -v tesseract >/dev/null || { echo "Tesseract is not installed"; exit 77; }
e2e_home
e2e_offline_settings es en

# The page: five English lines at 20 px, black on white.
cat >"$work/page.json" <<'JSON'
{"size": [640, 330], "fontSize": 20, "segments": [
 {"id": "a", "text": "x", "frame": [30, 30, 560, 28], "lineHeight": 28, "translation": "The house is very big.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}},
 {"id": "b", "text": "x", "frame": [30, 90, 560, 28], "lineHeight": 28, "translation": "My friend reads a good book.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}},
 {"id": "c", "text": "x", "frame": [30, 150, 560, 28], "lineHeight": 28, "translation": "The children play in the park.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}},
 {"id": "d", "text": "x", "frame": [30, 210, 560, 28], "lineHeight": 28, "translation": "We eat bread in the morning.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}},
 {"id": "e", "text": "x", "frame": [30, 270, 560, 28], "lineHeight": 28, "translation": "The water is very cold.",
  "colors": {"background": [255, 255, 255], "text": [0, 0, 0]}}]}
JSON
QT_QPA_PLATFORM=offscreen "$painter" "$work/page.json" --png "$work/page.png" >/dev/null ||
    fail "the page could not be drawn"

QT_QPA_PLATFORM=offscreen timeout 240 "$program" --capture-translate "$work/page.png" --snapshot "$work/shots" \
    --print-result >"$work/app.out" 2>"$work/app.err"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status" "$work/app.out" "$work/app.err"
for name in capture-translate-image capture-translate-text capture-translate-output; do
    is_png "$work/shots/$name.png" || fail "no $name.png" "$work/app.err"
done
grep -qs " capture_translate_painted .*draft=false" "$log" || fail "nothing was painted" "$work/app.err"

# At least four of the five lines are printed with Apertium's Spanish.
/usr/bin/python3 - "$work/app.out" <<'PY' || fail "the printed rows are not the Spanish of the page" "$work/app.out"
import sys
lines = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8")]
expected = {"house": "casa", "friend": "amigo", "children": "niños", "bread": "pan", "water": "agua"}
found = 0
for i, line in enumerate(lines[:-1]):
    nxt = lines[i + 1]
    if not nxt.startswith("→ "):
        continue
    for english, spanish in expected.items():
        if english in line.lower() and spanish in nxt.lower():
            found += 1
print("rows with Spanish:", found)
sys.exit(0 if found >= 4 else 1)
PY

# The baked image read again: Spanish where the English was.
QT_QPA_PLATFORM=offscreen "$reader" "$work/shots/capture-translate-output.png" \
    >"$work/read.out" 2>"$work/read.err" || true
/usr/bin/python3 - "$work/read.out" <<'PY' || fail "the baked image does not read as Spanish" "$work/read.out" "$work/read.err"
import sys
text = open(sys.argv[1], encoding="utf-8").read().lower()
spanish = [w for w in ("casa", "amigo", "niños", "pan", "agua", "muy") if w in text]
english = [w for w in ("house", "friend", "children", "bread", "water") if w in text]
print("spanish:", spanish, "english:", english)
sys.exit(0 if len(spanish) >= 3 and not english else 1)
PY

# Files that cannot be shown: a message naming them, a failed status.
QT_QPA_PLATFORM=offscreen timeout 60 "$program" --capture-translate "$work/missing.png" >"$work/m.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a missing file ended with 0" "$work/m.out"
grep -q "missing.png" "$work/m.out" || fail "the missing file is not named" "$work/m.out"
echo "not an image" >"$work/words.png"
QT_QPA_PLATFORM=offscreen timeout 60 "$program" --capture-translate "$work/words.png" >"$work/w.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a file that is no image ended with 0" "$work/w.out"
grep -q "words.png" "$work/w.out" || fail "the unreadable file is not named" "$work/w.out"
echo "passed"
