#!/usr/bin/env bash
# Runs the real program on a private X server and kills the server under
# it: the program must end by itself without a crash, with status 0 (the
# session is over, so the keep-alive agent, which restarts only a copy that
# failed, leaves it down), having logged "display_lost" and written its
# settings. Everything it writes goes to a temporary home.
# Usage: display_loss.sh PATH_TO_ZEPHLET
program="$1"
source "$(dirname "$0")/common.sh"
e2e_home
e2e_xserver
unset XPC_SERVICE_NAME
settings="$XDG_CONFIG_HOME/zephlet/settings.json"

# A plain start, as the keep-alive agent makes it.
"$program" >"$work/app.out" 2>&1 &
app_pid=$!
e2e_pids+=("$app_pid")
out="$work/app.out"
wait_for 600 grep -q " launch " "$log" 2>/dev/null || fail "the program did not finish launching" "$out"
grep -q "startup_role .*role=run" "$log" || fail "the program did not run" "$out"

e2e_lose_display "$app_pid" 30
status=$e2e_exit

[ "$status" -lt 128 ] || fail "the program crashed on its way out (status $status)" "$out"
[ "$status" -eq 0 ] || fail "the program ended with $status when its display went away" "$out"
grep -q " display_lost" "$log" || fail "the lost display was not logged" "$out"
[ -s "$settings" ] || fail "no settings were written" "$out"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$settings" || fail "the settings file is not JSON" "$out"
echo "passed"
