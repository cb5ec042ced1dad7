#!/usr/bin/env bash
# Voice dictation by the real program on an X11 desktop, with a private
# PulseAudio whose default source is the monitor of a 48 kHz stereo null
# sink: what is played into the sink is what the microphone hears.
#   dictation  the voice hot key held, a recorded English sentence played
#              once listening, released: the GTK field ends with Apertium's
#              Spanish for it, and the key's auto-repeat ends nothing early;
#   denied     the sound server runs as another user and demands a cookie
#              the program lacks: denied, with its notice;
#   noserver   no sound server at all: a microphone error, with its notice;
#   silent     a sound server that accepts the connection and never answers:
#              the same error, within the program's connection deadline.
# Usage: voice_dictation.sh PATH_TO_ZEPHLET PATH_TO_DRIVER MODE
source "$(dirname "$0")/common.sh"
program="$1"
driver="$2"
mode="$3"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
for piece in pulseaudio pactl paplay; do
    command -v "$piece" >/dev/null || { echo "$piece is not installed"; exit 77; }
done
clip="$(cd "$(dirname "$0")/../fixtures/voice" && pwd)/goforward.wav"
e2e_home
e2e_xserver
echo "go forward ten meters" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"

# Starts PulseAudio with the null sink as user $1 (its runtime folder and
# home are its own), and waits for its socket.
start_sound_server() {
    local user="$1" base="$work/pulse-$1"
    mkdir -p "$base/run" "$base/home"
    chmod 700 "$base/run"
    if [ "$user" != "$(id -un)" ]; then
        chown -R "$user" "$base"
        chmod o+x "$work" # the other user reaches its own folders in here
    fi
    local as=(env)
    [ "$user" = "$(id -un)" ] || as=(runuser -u "$user" -- env)
    # As root the server warns that it is meant for users; it runs.
    "${as[@]}" HOME="$base/home" XDG_RUNTIME_DIR="$base/run" XDG_CONFIG_HOME="$base/home/.config" \
        XDG_STATE_HOME="$base/home/.state" DBUS_SESSION_BUS_ADDRESS= \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
        -L "module-null-sink sink_name=mic rate=48000 channels=2" -L "module-native-protocol-unix" \
        >"$work/pulse.log" 2>&1 &
    e2e_pids+=("$!")
    wait_for 100 test -S "$base/run/pulse/native" || fail "the sound server did not start" "$work/pulse.log"
    export PULSE_SERVER="unix:$base/run/pulse/native"
}

case "$mode" in
dictation)
    start_sound_server "$(id -un)"
    pactl set-default-source mic.monitor || fail "the null sink's monitor cannot be the default source" "$work/pulse.log"
    pactl set-default-sink mic
    ;;
denied)
    # The server lets its own user in by credentials; another user needs
    # its cookie, which the program does not have.
    [ "$(id -u)" -eq 0 ] || { echo "the refused case needs root to run the server as another user"; exit 77; }
    id nobody >/dev/null 2>&1 || { echo "no user 'nobody' to run the server as"; exit 77; }
    start_sound_server nobody
    ;;
noserver) export PULSE_SERVER="unix:$work/no-such-server" ;;
silent)
    # Accepts every connection, keeps it open and reads nothing.
    /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
kept = []
while True:
    kept.append(s.accept()[0])
' "$work/silent" &
    e2e_pids+=("$!")
    wait_for 100 test -S "$work/silent" || fail "the silent listener did not start"
    export PULSE_SERVER="unix:$work/silent"
    ;;
*) fail "unknown mode $mode" ;;
esac

e2e_desktop /usr/bin/python3 "$(dirname "$0")/gtk_target.py"
mkdir -p "$XDG_CONFIG_HOME/zephlet"
cat >"$XDG_CONFIG_HOME/zephlet/settings.json" <<'JSON'
{"onboardingCompleted": true, "onlineTranslation": false, "nativeLanguage": "en", "foreignLanguage": "es",
 "analyticsEnabled": false, "voiceEnabled": true}
JSON
export LANG=C.UTF-8 LANGUAGE=en
"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"
grep " launch " "$log" | grep -q "hotkeys=true" || fail "the hot keys were not registered" "$work/app.out"
case "$mode" in
dictation) driver_mode=voice ;;
denied) driver_mode=voiceDenied ;;
noserver) driver_mode=voiceNoServer ;;
silent) driver_mode=voiceSilent ;;
esac
ZL_VOICE_CLIP="$clip" ZL_VOICE_EXPECT="diez metros" \
    timeout 90 "$driver" "$app" "$work/target.log" "$log" "$driver_mode" >"$work/driver.out" 2>&1
status=$?
cat "$work/driver.out"
[ "$status" -eq 0 ] || fail "the driver's checks failed ($status)" "$work/target.log" "$work/app.out" "$work/pulse.log"
e2e_terminate "$app" "$work/app.out"
echo "passed"
