#!/usr/bin/env bash
# What the program costs while it waits, beside the smallest Qt tray
# program: time to idle, memory at 5 s and 30 s, CPU in the first 20 s;
# then zephlet again with one screen read (a 2880 x 1800 window) and the
# same figures from the read's end (40 s too: the recognition engines rest
# after 30 quiet seconds; 190 s: the on-device translator the read warmed
# rests after 180). Memory and CPU count every process the program started
# (the translator's pipeline is eleven), memory as proportional set size
# (PSS: pages shared between them counted once). Each run in turn, with a
# fresh home past the first run, offscreen.
#
#   bench/start_idle.sh BUILD_DIR [IMAGE]
#
# BUILD_DIR is a Release build with the benchmarks (zephlet,
# bench/zephlet_minimal_tray, bench/zephlet_bench); without IMAGE the
# benchmark program draws the window. Takes about six minutes.
set -uo pipefail

build="$(cd "${1:?usage: start_idle.sh BUILD_DIR [IMAGE]}" && pwd)"
image="${2:-}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
tick="$(getconf CLK_TCK)"

if [ -z "$image" ]; then
    ZL_READING_DUMP="$work/scenes" "$build/bench/zephlet_bench" --benchmark_filter='BM_ReadingBigWindow/' \
        >/dev/null 2>&1
    image="$work/scenes/big-window.png"
    [ -f "$image" ] || { echo "could not draw the window image; give one"; exit 1; }
fi

# A fresh home for each run; the user's session is not used.
fresh_home() {
    rm -rf "$work/home" "$work/run"
    mkdir -p "$work/home" "$work/run"
    chmod 700 "$work/run"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
    export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY ZL_PLATFORM
    # A user past the first run: its welcome translates a sample, which
    # starts the on-device translator a later launch never starts.
    mkdir -p "$XDG_CONFIG_HOME/zephlet"
    echo '{ "onboardingCompleted": true }' >"$XDG_CONFIG_HOME/zephlet/settings.json"
}

now() { date +%s.%N; }
# $pid and every process below it.
family() {
    ps -e -o pid=,ppid= | awk -v root="$pid" '
        { parent[$1] = $2 }
        END {
            keep[root] = 1
            for (grown = 1; grown;) {
                grown = 0
                for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 }
            }
            for (p in keep) print p
        }'
}
# Proportional memory (KiB) and CPU ticks (user + system, with children
# already waited for) of $pid and its family.
rss() {
    local p
    for p in $(family); do awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null; done |
        awk '{ s += $1 } END { print s + 0 }'
}
cpu() {
    local p
    for p in $(family); do
        if [ "$p" = "$pid" ]; then
            awk '{ print $14 + $15 + $16 + $17 }' "/proc/$p/stat" 2>/dev/null
        else
            awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null
        fi
    done | awk '{ s += $1 } END { print s + 0 }'
}

# Samples $pid every 0.1 s for $1 seconds into $work/samples
# ("seconds-since-$2 rss-KiB cpu-ticks"), until $3 (a command) first holds
# when given, counting from then.
sample() {
    local seconds="$1" from="$2" until="${3:-}" t
    : >"$work/samples"
    : >"$work/during"
    while :; do
        t="$(now)"
        if [ -n "$until" ]; then
            rss >>"$work/during"
            eval "$until" && { from="$t"; until=""; }
        else
            echo "$(echo "$t - $from" | bc) $(rss) $(cpu)" >>"$work/samples"
            [ "$(echo "$t - $from >= $seconds" | bc)" = 1 ] && break
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; return 1; }
        sleep 0.1
    done
}

# The figures of $work/samples: time to idle (the first moment after which
# one second costs under 10 ms of CPU), memory at the given seconds, CPU
# up to 20 s.
report() {
    local name="$1"
    shift
    awk -v name="$name" -v tick="$tick" -v marks="$*" '
        { t[NR] = $1; r[NR] = $2; c[NR] = $3 }
        END {
            idle = -1
            for (i = 1; i <= NR && idle < 0; i++)
                for (j = i; j <= NR; j++)
                    if (t[j] - t[i] >= 1) { if ((c[j] - c[i]) * 1000 / tick < 10) idle = t[i]; break }
            line = sprintf("%-22s idle after %5.1f s", name, idle)
            n = split(marks, m, " ")
            for (k = 1; k <= n; k++) {
                for (i = 1; i < NR && t[i] < m[k]; i++) {}
                line = line sprintf("  pss@%ss %6.1f MiB", m[k], r[i] / 1024)
            }
            for (i = 1; i < NR && t[i] < 20; i++) {}
            line = line sprintf("  cpu 0-20 s %5.2f s", (c[i] - c[1]) / tick)
            peak = 0
            for (i = 1; i <= NR; i++) if (r[i] > peak) peak = r[i]
            print line sprintf("  peak %6.1f MiB", peak / 1024)
        }' "$work/samples"
}

run() {
    local name="$1" seconds="$2" marks="$3" until="$4"
    shift 4
    fresh_home
    local start
    start="$(now)"
    "$@" >"$work/out.log" 2>&1 &
    pid=$!
    sample "$seconds" "$start" "$until" || { cat "$work/out.log"; exit 1; }
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    report "$name" $marks
    [ -s "$work/during" ] && sort -n "$work/during" | tail -n1 | awk '{ printf "%-22s peak during the read %6.1f MiB\n", "", $1 / 1024 }'
    return 0
}

log='$XDG_STATE_HOME/zephlet/events.log'
echo "start and idle, offscreen, fresh home ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)), all processes, PSS"
run "minimal Qt tray" 31 "5 30" "" "$build/bench/zephlet_minimal_tray"
run "zephlet" 31 "5 30" "" "$build/zephlet"
echo "after one screen read of $(basename "$image") (times from the read's end)"
run "zephlet, read" 191 "5 30 40 190" "grep -qs ' debug_read ' $log" "$build/zephlet" --read-image "$image"
grep -h ' debug_read \| ocr_rest' "$XDG_STATE_HOME/zephlet/events.log" 2>/dev/null | sed 's/^/  log: /'
