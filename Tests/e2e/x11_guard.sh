#!/usr/bin/env bash
# The real program on a real X11 desktop where the bar must keep out or
# stay bounded (zephlet_app_driver's modes):
#   terminal  the GTK target's focus is a terminal (an accessible object
#             with the terminal role): the hot key never arms the bar;
#   password  the target runs without accessibility, its password entry
#             focused, online translation on against a loopback relay:
#             "hunterpw" typed into the bar reaches no relay;
#   stopped   the target is stopped (SIGSTOP) before the hot key: the look
#             at its focus stays short and the fill says it is unconfirmed;
#   clipboard the target runs without accessibility (the fill pastes) while
#             a clipboard manager reads every new owner's text: the field
#             gets the translation, never the user's earlier copy, and the
#             user's copy is back on the clipboard afterwards;
#   manager   the target's entry can be read but takes no direct writes (the
#             fill pastes) while a clipboard manager takes every new owner's
#             text over in several types: 20 fills, each landed and said so,
#             the user's copy back on the clipboard within a second of each;
#   hungOwner the application that owns the user's clipboard is stopped
#             (SIGSTOP): the fill pastes nothing over a clipboard it cannot
#             save, says so at once, and the program stays responsive;
#   afterHotKey with Russian in force (us and ru, Russian listed first:
#             Xvfb types XTest keys in the first group), 16 times the hot
#             key turns the bar on and a word follows at full speed: none
#             of its keys reaches the field, the keyboard goes to the bar.
# Usage: x11_guard.sh PATH_TO_ZEPHLET PATH_TO_DRIVER MODE
source "$(dirname "$0")/common.sh"
program="$1"
driver="$2"
mode="$3"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
e2e_home
e2e_xserver
online=false
case "$mode" in
terminal) e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py" --focus terminal ;;
password)
    # A relay on the loopback that logs every request body and answers
    # nothing useful: what reaches it is what the check reads.
    cat >"$work/relay.py" <<'PY'
import http.server, sys
class Relay(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))
        with open(sys.argv[2], "ab") as f:
            f.write(self.path.encode() + b" " + body + b"\n")
        self.send_response(503)
        self.end_headers()
    do_GET = do_POST
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Relay)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
    /usr/bin/python3 "$work/relay.py" "$work/relay.port" "$work/relay.log" &
    e2e_pids+=("$!")
    wait_for 50 test -s "$work/relay.port" || fail "the loopback relay did not start"
    touch "$work/relay.log"
    export ZL_RELAY_URL="http://127.0.0.1:$(cat "$work/relay.port")/"
    online=true
    # The target without accessibility: nothing can be read of its focus.
    e2e_desktop env NO_AT_BRIDGE=1 GTK_A11Y=none /usr/bin/python3 "$(dirname "$0")/gtk_target.py" --focus password
    ;;
stopped) e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py" ;;
clipboard)
    e2e_desktop env NO_AT_BRIDGE=1 GTK_A11Y=none /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
    /usr/bin/python3 "$(dirname "$0")/clipboard_watcher.py" "usersecret" >"$work/watcher.log" 2>&1 &
    e2e_pids+=("$!")
    wait_for 100 grep -qs " ready " "$work/watcher.log" || fail "the clipboard manager did not start" "$work/watcher.log"
    ;;
manager)
    e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py" --refuse-writes
    /usr/bin/python3 "$(dirname "$0")/clipboard_watcher.py" --take-over "usersecret" >"$work/watcher.log" 2>&1 &
    e2e_pids+=("$!")
    wait_for 100 grep -qs " ready " "$work/watcher.log" || fail "the clipboard manager did not start" "$work/watcher.log"
    export WATCHER_LOG="$work/watcher.log"
    ;;
hungOwner)
    e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py" --refuse-writes
    /usr/bin/python3 "$(dirname "$0")/clipboard_watcher.py" --own-only "usersecret" >"$work/owner.log" 2>&1 &
    owner_pid=$!
    e2e_pids+=("$owner_pid")
    wait_for 100 grep -qs " ready " "$work/owner.log" || fail "the clipboard's owner did not start" "$work/owner.log"
    ;;
afterHotKey)
    command -v setxkbmap >/dev/null || { echo "setxkbmap is not installed (x11-xkb-utils)"; exit 77; }
    e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
    setxkbmap -layout ru,us || fail "the layouts could not be set"
    ;;
*) fail "unknown mode $mode" ;;
esac
echo "good morning" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<JSON
{"onboardingCompleted": true, "onlineTranslation": $online, "nativeLanguage": "en", "foreignLanguage": "es",
 "analyticsEnabled": false}
JSON
export LANG=C.UTF-8 LANGUAGE=en
"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
[ "$mode" = stopped ] && kill -STOP "$target_pid"
[ "$mode" = hungOwner ] && kill -STOP "$owner_pid"
limit=90
[ "$mode" = manager ] && limit=240
[ "$mode" = afterHotKey ] && limit=200
timeout "$limit" "$driver" "$app" "$work/target.log" "$log" "$mode" >"$work/driver.out" 2>&1
status=$?
[ "$mode" = stopped ] && kill -CONT "$target_pid"
[ "$mode" = hungOwner ] && kill -CONT "$owner_pid"
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log" "$work/app.out"
if [ "$mode" = password ]; then
    ! grep -q "hunterpw" "$work/relay.log" || fail "the typed password reached the relay" "$work/relay.log"
    echo "ok password.nothingOnline $(wc -l <"$work/relay.log") relay requests, none with the typed text"
fi
if [ "$mode" = clipboard ]; then
    # The restore is the program's last change of the clipboard: what the
    # manager read last is the user's copy.
    wait_for 50 sh -c "tail -n 1 '$work/watcher.log' | grep -q \"read 'usersecret'\"" ||
        fail "the user's copy is not back on the clipboard" "$work/watcher.log"
    ! grep -q "usersecret" "$work/target.log" || fail "the user's earlier copy was pasted" "$work/target.log"
    echo "ok clipboard.userCopyBack $(grep -c ' read ' "$work/watcher.log") reads by the manager"
fi
if [ "$mode" = hungOwner ]; then
    ! grep -q "buenos" "$work/target.log" || fail "a paste went over the unsaved clipboard" "$work/target.log"
fi
if [ "$mode" = stopped ]; then
    # Woken, the target may take the queued paste once; never twice.
    sleep 2
    pastes=$(grep -c "buenos" "$work/target.log")
    [ "$pastes" -le 1 ] || fail "the translation landed $pastes times" "$work/target.log"
fi
# These cases are about typing; quitting (with the launch's reading
# warm-up, a separate known fault under ASan) is x11_app.sh's to check, so
# the program is simply ended here.
kill -KILL "$app" 2>/dev/null
echo "passed"
