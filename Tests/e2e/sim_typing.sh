#!/usr/bin/env bash
# The real program typing on the simulated desktop: `--show` switches the
# bar on at a scripted chat field, the script types a sentence (the key tap
# holds the first keys while the bar takes the keyboard), Return commits,
# and the translation ends up in the field. With "writes": "ignore" the
# field refuses the direct write and the translation is pasted, the
# user's clipboard given back.
# Usage: sim_typing.sh PATH_TO_ZEPHLET SCRIPT_DIR
source "$(dirname "$0")/common.sh"
program="$1"
scripts="$2"
e2e_home
mkdir -p "$XDG_CONFIG_HOME/zephlet"
# English typed, Spanish sent.
printf '{"nativeLanguage": "en", "foreignLanguage": "es", "typingSourceLanguage": "en"}\n' \
    >"$XDG_CONFIG_HOME/zephlet/settings.json"

for writes in apply ignore; do
    sed "s/\"writes\": \"apply\"/\"writes\": \"$writes\"/" "$scripts/typing.json" >"$work/script.json"
    rm -f "$log"
    ZL_PLATFORM=sim ZL_SIM_SCRIPT="$work/script.json" QT_QPA_PLATFORM=offscreen \
        timeout 60 "$program" --show --print-result >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "($writes) the program ended with $status" "$work/out" "$work/err"
    grep -qx "→ buenos días" "$work/out" || fail "($writes) no translation printed" "$work/out" "$work/err"
    grep -qx "field: buenos días" "$work/out" || fail "($writes) the field does not hold the translation" \
        "$work/out" "$work/err"
    grep -q " keyboard_taken .*into=bar" "$log" || fail "($writes) the bar never took the keyboard" "$work/out"
    method=direct
    [ "$writes" = ignore ] && method=paste
    grep -q " filled .*method=$method.* verified=true" "$log" || fail "($writes) no $method fill" "$work/out"
    echo "$writes: $(grep -x 'field: .*' "$work/out")"
done
echo "passed"
