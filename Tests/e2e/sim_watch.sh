#!/usr/bin/env bash
# The real program watching a chat window on the simulated desktop: the
# watch hot key opens the picker, a click picks the conversation pane, two
# English messages arrive and are painted in Spanish once each, a scroll is
# followed without reading again, the window moves, is minimised and
# restored, and closing it ends the watch as gone.
# Usage: sim_watch.sh PATH_TO_ZEPHLET SCRIPT_DIR
source "$(dirname "$0")/common.sh"
program="$1"
scripts="$2"
e2e_home
mkdir -p "$XDG_CONFIG_HOME/zephlet"
# Spanish is the user's own language: the English chat is translated.
printf '{"nativeLanguage": "es", "foreignLanguage": "en"}\n' >"$XDG_CONFIG_HOME/zephlet/settings.json"

ZL_PLATFORM=sim ZL_SIM_SCRIPT="$scripts/watch.json" QT_QPA_PLATFORM=offscreen \
    timeout 90 "$program" --print-result >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status" "$work/out" "$work/err"
for line in "Buenos días a todos" "Nos vemos en la reunión"; do
    count=$(grep -cx "⌖ $line" "$work/out")
    [ "$count" -eq 1 ] || fail "\"$line\" printed $count times" "$work/out" "$work/err"
done
grep -q " watch_start .*selection=pane" "$log" || fail "the watch did not start on the pane" "$work/out"
grep -q " watch_moved " "$log" || fail "the move was not followed" "$work/out"
grep -q " watch_stop .*why=gone" "$log" || fail "closing the window did not stop the watch as gone" "$work/out"
# Once the scroll was seen, the moved messages are not read again (up to
# the move; the restored window is looked at once more, finding nothing new).
grep -q " watch_shift .*dy=12" "$log" || fail "the scroll was not seen" "$work/out"
if sed -n '/ watch_shift /,/ watch_moved /p' "$log" | grep -q " watch_read "; then
    fail "text was read again after the scroll" "$work/out"
fi
if sed -n '/ watch_shift /,$p' "$log" | grep " watch_read " | grep -qv " segments=0 "; then
    fail "text was read again after the scroll" "$work/out"
fi
cat "$work/out"
echo "passed"
