#!/usr/bin/env bash
# Language packs through PackageKit: a fake PackageKit (fake_packagekit.py)
# on a private bus that the program takes for its system bus. Installing
# apertium-eng-spa copies its mode files into the test's Apertium folder
# (the program limited to that folder): the pack row goes from the
# download button to installed and English translates into Spanish. A
# refused password leaves the button and logs the error; without
# PackageKit on the bus the row shows the install command.
# Usage: pack_install.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
modes=/usr/share/apertium/modes
# Debian's Python, which python3-dbus serves.
for need in dbus-daemon /usr/bin/python3; do
    command -v "$need" >/dev/null || { echo "$need is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { echo "python3-dbus is not installed"; exit 77; }
[ -f "$modes/eng-spa.mode" ] || { echo "apertium-eng-spa is not installed"; exit 77; }

e2e_home
mkdir -p "$XDG_CONFIG_HOME/zephlet"
printf '{"nativeLanguage": "en", "foreignLanguage": "es", "onboardingCompleted": true}\n' \
    >"$XDG_CONFIG_HOME/zephlet/settings.json"

# A private bus standing in for the system bus.
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
e2e_pids+=("$!")
wait_for 100 test -s "$work/bus" || fail "the private bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$work/bus")"

# The next scenario's stand-in must own PackageKit's name alone: one still
# ending would answer the program's calls with the old scenario.
stop_fake() {
    kill "$fake" 2>/dev/null
    wait "$fake" 2>/dev/null || true
}

# $1: scenario ("copy", "not-authorized" or "none" for no PackageKit).
run() {
    local scenario="$1"
    fake=""
    rm -rf "$work/modes" "$work/calls" "$log"
    mkdir -p "$work/modes"
    if [ "$scenario" != none ]; then
        printf '{"install": "%s", "packages": {"apertium-eng-spa": ["%s/eng-spa.mode", "%s/spa-eng.mode"]}, "dest": "%s", "calls": "%s"}\n' \
            "$scenario" "$modes" "$modes" "$work/modes" "$work/calls" >"$work/scenario.json"
        /usr/bin/python3 "$here/fake_packagekit.py" "$DBUS_SYSTEM_BUS_ADDRESS" "$work/scenario.json" >"$work/fake.log" 2>&1 &
        fake=$!
        e2e_pids+=("$fake")
        wait_for 100 grep -qs ready "$work/calls" || fail "the fake PackageKit did not start" "$work/fake.log"
    fi
    ZL_TEST_APERTIUM_MODES="$work/modes" QT_QPA_PLATFORM=offscreen \
        "$program" --settings --settings-tab translate --pack-download >"$work/out" 2>"$work/err" &
    pid=$!
    e2e_pids+=("$pid")
}

run copy
wait_for 600 grep -q "^→ " "$work/out" || fail "(copy) no translation after the install" "$work/out" "$work/err" "$work/calls"
grep -qx "→ Hola" "$work/out" || fail "(copy) Hello did not become Hola" "$work/out"
grep -qx "pack: download" "$work/out" || fail "(copy) the row never offered the download" "$work/out"
grep -qx "pack: installed" "$work/out" || fail "(copy) the row never showed the pack installed" "$work/out"
grep -q "^SetHints interactive=true locale=" "$work/calls" || fail "(copy) no interactive hint" "$work/calls"
grep -qx "Resolve 2 apertium-eng-spa" "$work/calls" || fail "(copy) the package was not resolved" "$work/calls"
grep -qx "InstallPackages 2 apertium-eng-spa;1.0;amd64;debian" "$work/calls" || fail "(copy) not installed, only trusted" "$work/calls"
[ "$(grep -c '^InstallPackages' "$work/calls")" -eq 1 ] || fail "(copy) installed more than once" "$work/calls"
grep -q " local_pack_download .*direction=forward" "$log" || fail "(copy) no download logged"
e2e_terminate "$pid" "$work/out" "$work/err"
stop_fake
echo "copy: $(grep '^→ ' "$work/out")"

run not-authorized
wait_for 300 grep -qs " local_pack_download_failed " "$log" || fail "(refused) no failure logged" "$work/out" "$work/err"
grep -q " local_pack_download_failed .*error=PackageKit.not-authorized" "$log" || fail "(refused) wrong error"
wait_for 100 test "$(grep -c '^pack: download$' "$work/out")" -ge 2 || fail "(refused) the button did not come back" "$work/out"
[ "$(grep -c '^InstallPackages' "$work/calls")" -eq 1 ] || fail "(refused) asked again" "$work/calls"
e2e_terminate "$pid" "$work/out" "$work/err"
stop_fake
echo "refused: $(grep -o 'error=[^ ]*' "$log" | head -n1)"

# A transaction that never finishes: cancelled at the time-out (shortened
# here), the failure logged and the button back.
ZL_TEST_PACKAGEKIT_TIMEOUT=2 run never
wait_for 300 grep -qs " local_pack_download_failed " "$log" || fail "(never) no failure logged" "$work/out" "$work/err"
wait_for 50 grep -qx "Cancel" "$work/calls" || fail "(never) the transaction was not cancelled" "$work/calls"
wait_for 100 test "$(grep -c '^pack: download$' "$work/out")" -ge 2 || fail "(never) the button did not come back" "$work/out"
ls "$work/modes" | grep -q . && fail "(never) mode files appeared" "$work/calls"
e2e_terminate "$pid" "$work/out" "$work/err"
stop_fake
echo "never: $(grep -o 'error=[^ ]*' "$log" | head -n1)"

run none
wait_for 300 grep -q "^pack: command " "$work/out" || fail "(none) no install command shown" "$work/out" "$work/err"
grep -qx "pack: command sudo apt install apertium-eng-spa" "$work/out" || fail "(none) wrong command" "$work/out"
grep -qs " local_pack_download" "$log" && fail "(none) a download was logged"
e2e_terminate "$pid" "$work/out" "$work/err"
echo "none: $(grep '^pack: command' "$work/out")"
echo "passed"
