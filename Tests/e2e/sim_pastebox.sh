#!/usr/bin/env bash
# The paste box on the simulated desktop: `--paste-box` arms the box over a
# chat window that draws its own input (the light look of its profile),
# the script clicks into the input, types a sentence into the box, Return
# puts the translation into the box, the second Return sends it, and the
# chat window's sent message is exactly the translation the program printed.
# Usage: sim_pastebox.sh PATH_TO_ZEPHLET SCRIPT_DIR
source "$(dirname "$0")/common.sh"
program="$1"
scripts="$2"
e2e_home
mkdir -p "$XDG_CONFIG_HOME/zephlet"
printf '{"nativeLanguage": "en", "foreignLanguage": "es", "typingSourceLanguage": "en"}\n' \
    >"$XDG_CONFIG_HOME/zephlet/settings.json"

rm -f "$log"
ZL_PLATFORM=sim ZL_SIM_SCRIPT="$scripts/pastebox.json" QT_QPA_PLATFORM=offscreen \
    timeout 60 "$program" --paste-box --print-result >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status" "$work/out" "$work/err"
printed=$(grep -m1 '^→ ' "$work/out" | sed 's/^→ //')
[ -n "$printed" ] || fail "no translation printed" "$work/out" "$work/err"
grep -qx "sent: $printed" "$work/out" || fail "the chat did not send \"$printed\"" "$work/out" "$work/err" "$log"
grep -q " pastebox_presented " "$log" || fail "the box was never shown" "$work/out" "$log"
grep -q " pastebox_replaced " "$log" || fail "the translation never replaced the typed text" "$work/out" "$log"
grep -q " pastebox_sent .*cleared_ms=" "$log" || fail "no pastebox_sent" "$work/out" "$log"
echo "sent: $printed"
echo "passed"
