#!/usr/bin/env bash
# The first run on a real desktop whose accessibility support is off: the
# window opens at its accessibility step, Return (its default button)
# switches the support on over the session bus, and the first run
# completes and turns the input bar on. "good morning" typed at full speed
# into the GTK target goes into the bar in order, and Return fills the
# field with its translation and closes the window. Then a session without
# any accessibility bus: the window says what to install and nothing
# crashes.
# Usage: first_run.sh PATH_TO_ZEPHLET PATH_TO_DRIVER
. "$(dirname "$0")/common.sh"
program="$1"
driver="$2"
command -v xdotool >/dev/null || { echo "xdotool is missing"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null || { echo "no GTK for Python"; exit 77; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

e2e_home
# English to Spanish on the device, which Apertium translates here.
e2e_offline_settings en es
echo "good morning" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"
e2e_xserver
E2E_A11Y=0 e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
enabled() {
    gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Get \
        org.a11y.Status IsEnabled
}
enabled | grep -q false || fail "the accessibility support was on from the start: $(enabled)"

LANG=C.UTF-8 LANGUAGE=en "$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " onboarding_shown .*step=accessibility" "$log" || fail "the first run did not open at its accessibility step" "$work/app.out"
window() { xdotool search --onlyvisible --pid "$app" --name '^Zephlet$' 2>/dev/null | head -n1; }
wait_for 100 sh -c "[ -n \"\$(xdotool search --onlyvisible --pid $app --name '^Zephlet$' 2>/dev/null)\" ]" ||
    fail "the first-run window did not show" "$work/app.out"
xdotool windowactivate --sync "$(window)" >/dev/null 2>&1
xdotool key --window "$(window)" Return
wait_for 50 sh -c "gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled | grep -q true" ||
    fail "Return did not switch the accessibility support on" "$work/app.out"
started=$(date +%s%N)
wait_for 20 grep -qs " onboarding_step .*step=ready" "$log" || fail "the window did not reach its ready step within 2 s" "$work/app.out"
wait_for 20 grep -qs " onboarding_done" "$log" || fail "the first run was not completed" "$work/app.out"
wait_for 20 grep -qs " resident_auto_on .*where=onboarding" "$log" || fail "the input bar was not turned on" "$work/app.out"
echo "ok: ready $(( ($(date +%s%N) - started) / 1000000 )) ms after the switch"
first_run_window="$(window)"
# The user goes to another application's field and types there.
# A search walks every window; one that goes away meanwhile (the copy the
# keep-alive agent starts and ends) fails it, so it is asked again.
target_window=""
for _ in $(seq 50); do
    target_window="$(xdotool search --onlyvisible --name '^gtk-target$' 2>/dev/null | head -n1)"
    [ -n "$target_window" ] && break
    sleep 0.1
done
[ -n "$target_window" ] || fail "the GTK target has no window" "$work/target.log"
xdotool windowactivate --sync "$target_window" >/dev/null 2>&1
timeout 60 "$driver" "$app" "$work/target.log" "$log" firstRun >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log" "$work/app.out"
wait_for 50 grep -qs " onboarding_step .*step=done" "$log" || fail "the fill did not finish the first run" "$work/app.out"
wait_for 50 sh -c "! xdotool search --onlyvisible --pid $app --name '^Zephlet$' 2>/dev/null | grep -qx '$first_run_window'" ||
    fail "the first-run window stayed open" "$work/app.out"
echo "ok: the fill finished the first run and closed its window"
e2e_terminate "$app" "$work/app.out"
# A copy started again on this home after the quit (as a login agent
# would) still talks to the first session's bus: end it, so the next run
# starts alone.
for pid in $(pgrep -f "$program" || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME"; then
        echo "ending a copy started again on this home: $pid"
        kill -TERM "$pid" 2>/dev/null
        wait_for 100 sh -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    fi
done

# A session bus without an accessibility bus. It has no service folders:
# the standard session configuration would start the accessibility bus
# launcher on the first request for it.
cat >"$work/bare-bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/run/bare-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bare-bus.conf" --fork --nopidfile --print-pid=4 \
    4>"$work/bare.pid" 2>"$work/bare.log" || fail "the second session bus did not start" "$work/bare.log"
e2e_pids+=("$(cat "$work/bare.pid")")
rm -f "$log"
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bare-bus" "$program" --onboarding >"$work/bare.out" 2>&1 &
bare=$!
e2e_pids+=("$bare")
wait_for 300 grep -qs " onboarding_shown" "$log" || fail "the first run did not open without an accessibility bus" "$work/bare.out"
sleep 2
kill -0 "$bare" 2>/dev/null || fail "the program ended without an accessibility bus" "$work/bare.out"
e2e_terminate "$bare" "$work/bare.out"
echo "ok: without an accessibility bus the program runs on"
