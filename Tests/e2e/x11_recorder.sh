#!/usr/bin/env bash
# The hot-key recorder of the real program on a real X11 desktop: the
# settings window's shortcuts tab, the voice recorder pressed through the
# accessibility bus, Ctrl+Alt+B typed with XTest. The setting becomes key
# code 11 with Ctrl+Alt (0x1800), the X grab moves: Ctrl+Alt+B starts
# dictation and the old Ctrl+Alt+V no longer does.
# Usage: x11_recorder.sh PATH_TO_ZEPHLET
source "$(dirname "$0")/common.sh"
program="$1"
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0"); gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 and AT-SPI is not installed"; exit 77; }
e2e_home
e2e_xserver
e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<'JSON'
{"onboardingCompleted": true, "onlineTranslation": false, "nativeLanguage": "en", "foreignLanguage": "es",
 "analyticsEnabled": false, "voiceEnabled": true,
 "voiceHotKey": {"keyCode": 9, "modifiers": 6144, "key": "V"}}
JSON
export LANG=C.UTF-8 LANGUAGE=en QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$program" --settings --settings-tab shortcuts >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " settings_open " "$log" || fail "the settings window did not open" "$work/app.out"
grep " voice_enabled " "$log" | grep -q "hotkey=true" || fail "the voice hot key was not registered" "$work/app.out"

voice_events() { grep -E " voice_[a-z_]+( |$)" "$log" | grep -vc " voice_enabled "; }

# The recorder's button is named by its combination, as screen readers say it.
/usr/bin/python3 "$(dirname "$0")/atspi_press.py" zephlet "Ctrl Alt V" >"$work/press.out" 2>&1 ||
    fail "the voice recorder was not found" "$work/press.out" "$work/app.out"
sleep 0.5
xdotool key --clearmodifiers ctrl+alt+b
wait_for 50 grep -qs " hotkey_changed .*id=4" "$log" || fail "the recorder took no combination" "$work/app.out"
wait_for 50 grep -qs '"voiceHotKey"' "$XDG_CONFIG_HOME/zephlet/settings.json"
/usr/bin/python3 - "$XDG_CONFIG_HOME/zephlet/settings.json" <<'PY' || fail "the stored voice key is not Ctrl+Alt+B" "$XDG_CONFIG_HOME/zephlet/settings.json"
import json, sys, time
for _ in range(50):
    key = json.load(open(sys.argv[1])).get("voiceHotKey", {})
    if key.get("keyCode") == 11 and key.get("modifiers") == 6144:
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
PY

# The grab moved with the setting.
before=$(voice_events)
xdotool key --clearmodifiers ctrl+alt+v
sleep 2
[ "$(voice_events)" -eq "$before" ] || fail "the old combination still starts dictation" "$work/app.out"
before=$(voice_events)
xdotool keydown --clearmodifiers ctrl+alt+b
for _ in $(seq 1 100); do
    [ "$(voice_events)" -gt "$before" ] && break
    sleep 0.1
done
[ "$(voice_events)" -gt "$before" ] || fail "the new combination does not start dictation" "$work/app.out"
xdotool keyup ctrl+alt+b
e2e_terminate "$app" "$work/app.out"
echo "passed"
