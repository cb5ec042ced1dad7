#!/usr/bin/env bash
# Reading a screen against the command a user could script, timed the same
# way (wall time from the process's start to its end, N runs each, taken
# in turn, the median):
#  - cold: `zephlet-read --bands` (the band reader, engines started in the
#    process) against `tesseract IMAGE -`, per screen, and against the
#    same command held to one thread (OMP_THREAD_LIMIT=1: Tesseract's
#    OpenMP threads spin, and on a loaded machine a small image can take
#    it a minute);
#  - warm: the band reader with its engines started (the reading
#    benchmark's ms per screen, in one process) against the same command;
#  - the first clipboard translation: `zephlet --clipboard-image --image
#    IMAGE` until the capture view has painted its translations (its event
#    log), against `tesseract IMAGE - | apertium eng-spa` (one thread).
# The screens are the reading benchmark's own (menus, panes a few points
# apart, panes side by side at 2x, a page with faint lines).
#
#   bench/read_command.sh BUILD_DIR [N]
#
# BUILD_DIR is a Release build with the benchmarks (zephlet, zephlet-read,
# bench/zephlet_bench). N defaults to 5; ZL_READ_SCREENS names the screens
# (menu-light-1x narrow-light-2x panes-light-2x unless given; also
# menu-dark-2x, faint-light-1x, panes-dark-1x, ...).
set -uo pipefail

build="$(cd "${1:?usage: read_command.sh BUILD_DIR [N]}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

for tool in tesseract apertium; do
    command -v "$tool" >/dev/null || { echo "the $tool command is not installed"; exit 1; }
done
[ -x "$build/zephlet-read" ] || { echo "no $build/zephlet-read"; exit 1; }

# The screens, drawn by the reading benchmark, and its warm figures.
ZL_READING_DUMP="$work/screens" "$build/bench/zephlet_bench" \
    --benchmark_filter='BM_HeldOutBands|BM_ScreensBands' >"$work/warm.txt" 2>&1
screens="${ZL_READ_SCREENS:-menu-light-1x narrow-light-2x panes-light-2x}"
for s in $screens; do
    [ -f "$work/screens/$s.png" ] || { echo "the benchmark drew no $s"; exit 1; }
done

now() { date +%s.%N; }
# Seconds a command takes, its output thrown away.
timed() {
    local start
    start="$(now)"
    "$@" >/dev/null 2>&1
    echo "$(now) - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) * 1000 }'; }
scale() { case "$1" in *-2x) echo 2 ;; *) echo 1 ;; esac; }
pipeline() { OMP_THREAD_LIMIT=1 tesseract "$1" - 2>/dev/null | apertium eng-spa; }

echo "reading against the command ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)), N=$runs, median wall ms"
printf '%-16s %9s %9s %11s %7s %7s\n' screen tesseract 1-thread zephlet-read ratio ratio-1
for s in $screens; do
    image="$work/screens/$s.png"
    : >"$work/cmd"
    : >"$work/one"
    : >"$work/cold"
    for _ in $(seq "$runs"); do
        timed tesseract "$image" - >>"$work/cmd"
        OMP_THREAD_LIMIT=1 timed tesseract "$image" - >>"$work/one"
        timed "$build/zephlet-read" --bands --scale "$(scale "$s")" "$image" >>"$work/cold"
    done
    cmd="$(median <"$work/cmd")"
    one="$(median <"$work/one")"
    cold="$(median <"$work/cold")"
    printf '%-16s %9s %9s %11s %7.2f %7.2f\n' "$s" "$cmd" "$one" "$cold" "$(echo "$cold / $cmd" | bc -l)" \
        "$(echo "$cold / $one" | bc -l)"
done

echo "warm (engines started, the reading benchmark's ms per screen) against the command"
grep -o 'ms_[a-z_0-9]*=[0-9.k]*' "$work/warm.txt" | sed 's/^/  /'

# A fresh home past the first run, for each launch.
fresh_home() {
    rm -rf "$work/home" "$work/run"
    mkdir -p "$work/home/.config/zephlet" "$work/run"
    chmod 700 "$work/run"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
    export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY ZL_PLATFORM
    echo '{ "onboardingCompleted": true }' >"$XDG_CONFIG_HOME/zephlet/settings.json"
}
# Milliseconds from the launch until the capture view painted translations
# that are no draft, or nothing within 60 s.
first_translation() {
    local image="$1" start log
    fresh_home
    log="$XDG_STATE_HOME/zephlet/events.log"
    start="$(now)"
    "$build/zephlet" --clipboard-image --image "$image" >"$work/out.log" 2>&1 &
    pid=$!
    while ! grep -qs 'capture_translate_painted.*draft=false' "$log"; do
        kill -0 "$pid" 2>/dev/null || break
        [ "$(echo "$(now) - $start > 60" | bc)" = 1 ] && break
        sleep 0.02
    done
    local end
    end="$(now)"
    grep -qs 'capture_translate_painted.*draft=false' "$log" && echo "$end - $start" | bc
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
}

echo "first clipboard translation against OMP_THREAD_LIMIT=1 tesseract | apertium eng-spa"
printf '%-16s %9s %11s %7s\n' screen pipeline zephlet ratio
for s in ${ZL_READ_CLIPBOARD:-menu-light-1x}; do
    image="$work/screens/$s.png"
    : >"$work/pipe"
    : >"$work/first"
    for _ in $(seq "$runs"); do
        timed pipeline "$image" >>"$work/pipe"
        first_translation "$image" >>"$work/first"
    done
    pipe="$(median <"$work/pipe")"
    if [ -s "$work/first" ]; then
        first="$(median <"$work/first")"
        printf '%-16s %9s %11s %7.2f\n' "$s" "$pipe" "$first" "$(echo "$first / $pipe" | bc -l)"
    else
        printf '%-16s %9s %11s\n' "$s" "$pipe" "none"
        sed 's/^/  /' "$work/out.log" | tail -n 5
    fi
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
