# Shared by the end-to-end scripts: a temporary home, a private X server,
# waiting with a bound and failing with what the program said.
# Source it, then call e2e_home (and e2e_xserver where a display is needed).
set -uo pipefail

work="$(mktemp -d)"
# Every process this test starts carries the mark in its environment.
export E2E_RUN="$work"
xvfb_pid=""
e2e_pids=()
# Whether $1 is still a process of this test. Process numbers wrap within
# seconds while many tests run, so one that ended may by now belong to
# another test (its X server, say): that one is never signalled.
e2e_ours() {
    tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | grep -qxF "E2E_RUN=$work"
}
e2e_cleanup() {
    local pid
    for pid in "${e2e_pids[@]}"; do e2e_ours "$pid" && kill -KILL "$pid" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && e2e_ours "$xvfb_pid" && kill "$xvfb_pid" 2>/dev/null
    # What those started in turn ends too (the accessibility bus launcher's
    # own bus daemon, a sound server run as another user): every process
    # left with this test's mark but its X server, which ends on its own.
    local file
    for file in $(grep -lsxzF "E2E_RUN=$work" /proc/[0-9]*/environ 2>/dev/null); do
        pid="${file#/proc/}"
        pid="${pid%/environ}"
        [ "$pid" != "$$" ] && [ "$pid" != "$xvfb_pid" ] && kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap e2e_cleanup EXIT

# Prints the named files (and the event log) and fails.
fail() {
    echo "FAILED: $1"
    shift
    local f
    for f in "$@" "${log:-}"; do
        [ -n "$f" ] && [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths="$1"
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A temporary home; the user's session bus and display are not used.
e2e_home() {
    mkdir -p "$work/home" "$work/run"
    chmod 700 "$work/run"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
    export XDG_RUNTIME_DIR="$work/run"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY ZL_PLATFORM QT_QPA_PLATFORM
    log="$XDG_STATE_HOME/zephlet/events.log"
}

# Takes the private X server away and waits, at most SECONDS, for the
# program PID (a child of this shell) to end by itself; leaves its exit
# status in e2e_exit (137 when the wait ran out and it was killed).
e2e_lose_display() {
    kill -KILL "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    ( sleep "$2"; kill -KILL "$1" ) >/dev/null 2>&1 &
    local watchdog=$!
    wait "$1"
    e2e_exit=$?
    pkill -P "$watchdog" 2>/dev/null
    kill "$watchdog" 2>/dev/null
    return 0
}

# Settings of a user past the first run who translates on the device only,
# between their own language ($1) and the foreign one ($2).
e2e_offline_settings() {
    mkdir -p "$XDG_CONFIG_HOME/zephlet"
    cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<JSON
{"onboardingCompleted": true, "onlineTranslation": false, "nativeLanguage": "$1", "foreignLanguage": "$2",
 "analyticsEnabled": false}
JSON
}

# A private X server (E2E_SCREEN: its screen, 1280x800x24 unless set);
# skips the test (77) when Xvfb is missing.
# A server that named its display but does not answer there (it died while
# starting, as seen on a loaded machine) is started once more.
e2e_xserver() {
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
    local attempt n
    for attempt in 1 2; do
        # The display is chosen under a lock every test shares: one that no
        # server holds or left behind. Xvfb's own choice (-displayfd) tries
        # each display from 0 up, and a server starting that way beside
        # running ones was seen to leave one of them without its lock file
        # and unreachable.
        exec 9>>/tmp/zephlet-e2e-displays.lock
        flock 9
        n=10
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        # E2E_XVFB_ARGS: more server options, e.g. extensions left out.
        # -noreset: a desktop's server outlives its clients (the session
        # holds it); a bare Xvfb resets when its last client leaves and
        # refuses a client that connects during the reset, which a test
        # whose copies all end at once (and start again) then meets.
        # shellcheck disable=SC2086
        Xvfb ":$n" -screen 0 "${E2E_SCREEN:-1280x800x24}" -nolisten tcp -noreset ${E2E_XVFB_ARGS:-} >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        wait_for 100 test -e "/tmp/.X$n-lock"
        flock -u 9
        exec 9>&-
        export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
        wait_for 50 xdpyinfo_ok && return 0
        echo "the X server on $DISPLAY does not answer (attempt $attempt):"
        cat "$work/xvfb.log"
        kill -KILL "$xvfb_pid" 2>/dev/null
    done
    fail "the X server does not answer" "$work/xvfb.log"
}

# Whether the X server started for this test still runs and answers a
# client on $DISPLAY.
xdpyinfo_ok() {
    kill -0 "$xvfb_pid" 2>/dev/null && xdpyinfo >/dev/null 2>&1
}

# Sends SIGTERM to $1 and fails unless it ends with status 0 within 30 s.
e2e_terminate() {
    local pid="$1" status
    kill -TERM "$pid"
    ( sleep 30; kill -KILL "$pid" ) >/dev/null 2>&1 &
    local watchdog=$!
    wait "$pid"
    status=$?
    pkill -P "$watchdog" 2>/dev/null
    kill "$watchdog" 2>/dev/null
    [ "$status" -eq 0 ] || fail "the program ended with $status after SIGTERM" "${@:2}"
}

# True when the file starts with the PNG signature.
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; }

# The accessibility bus (its launcher) and registry on the session bus, for
# the X server on $DISPLAY.
e2e_a11y() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y="${E2E_A11Y:-1}" >"$work/atspi-bus.log" 2>&1 &
    a11y_launcher=$!
    e2e_pids+=("$a11y_launcher")
    # Clients ask the session bus for the accessibility bus's address (the
    # launcher does not always put it on the root window as well).
    wait_for 100 sh -c 'gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress |
        grep -q unix:' || fail "no accessibility bus" "$work/atspi-bus.log"
    # Measured: with several desktops starting side by side, about one
    # launcher in six loses its own start-up switch (--a11y=1) and reports
    # the support off for good; the program then rightly opens its
    # first-run window. The switch is set again, as a user would, until the
    # launcher reports it on.
    if [ "${E2E_A11Y:-1}" = 1 ]; then
        a11y_on() {
            gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Get \
                org.a11y.Status IsEnabled 2>/dev/null | grep -q true
        }
        a11y_switch_on() {
            a11y_on && return 0
            gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
                org.a11y.Status IsEnabled '<true>' >/dev/null 2>&1
            a11y_on
        }
        wait_for 100 a11y_switch_on || fail "the accessibility support did not switch on" "$work/atspi-bus.log"
    fi
    /usr/libexec/at-spi2-registryd >"$work/registryd.log" 2>&1 &
    a11y_registry=$!
    e2e_pids+=("$a11y_registry")
}

# Whether the last box the stand-in chat window (chat_standin.py) logged in
# the file $1, in its points ($2 X pixels each), starts 10 points (its
# margin) right of where the X server has its window, of class $3: a box
# logged before the window manager placed the window is not where it shows.
e2e_standin_placed() {
    local id x
    id="$(xdotool search --onlyvisible --class "$3" 2>/dev/null | head -n1)"
    [ -n "$id" ] || return 1
    x="$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')"
    [ -n "$x" ] || return 1
    grep " box " "$1" | tail -n1 | awk -v x="$x" -v s="$2" '{ exit !($3 == int(x / s) + 10) }'
}

# A desktop session on the private X server (after e2e_xserver): a session
# bus, the accessibility bus and registry, and openbox; then $1... as the
# target program, whose output goes to $work/target.log and whose pid ends
# up in target_pid. Skips the test (77) when a piece is missing. E2E_A11Y=0
# starts the accessibility support switched off.
e2e_desktop() {
    local piece
    for piece in dbus-daemon gdbus openbox /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd xprop; do
        command -v "$piece" >/dev/null || { echo "$piece is not installed"; exit 77; }
    done
    dbus-daemon --session --fork --nopidfile --address="unix:path=$work/run/session-bus" --print-pid=4 \
        4>"$work/dbus.pid" 2>"$work/dbus.log" || fail "the session bus did not start" "$work/dbus.log"
    e2e_pids+=("$(cat "$work/dbus.pid")")
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/session-bus"
    unset NO_AT_BRIDGE
    e2e_a11y
    local attempt wm
    for attempt in 1 2; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm=$!
        e2e_pids+=("$wm")
        wait_for 100 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" && break
        kill -0 "$xvfb_pid" 2>/dev/null && echo "the X server $xvfb_pid still runs" || echo "the X server $xvfb_pid has ended"
        ls -la /tmp/.X11-unix/ "/tmp/.X${DISPLAY#:}-lock" 2>&1; cat "/tmp/.X${DISPLAY#:}-lock" 2>&1; echo
        [ "$attempt" -eq 1 ] || fail "the window manager did not start" "$work/openbox.log" "$work/xvfb.log"
        # Now and then a private X server that answered at its start takes
        # no client a moment later, for a cause not yet found; nothing of
        # the program has run, so the desktop moves to a new server once.
        echo "no client reaches $DISPLAY: the desktop moves to a new X server"
        # The accessibility bus launcher and registry are clients of that
        # server too, and end with it: they start again on the new one.
        kill -KILL "$wm" "$xvfb_pid" "$a11y_launcher" "$a11y_registry" 2>/dev/null
        e2e_xserver
        e2e_a11y
    done
    "$@" >"$work/target.log" 2>&1 &
    target_pid=$!
    e2e_pids+=("$target_pid")
    wait_for 100 grep -qs " ready " "$work/target.log" || fail "the target did not start" "$work/target.log"
}
