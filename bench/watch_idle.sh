#!/usr/bin/env bash
# What the program and the X server cost while nothing changes on screen,
# on a private X11 desktop (Xvfb, openbox, the accessibility bus) with the
# GTK chat stand-in of the end-to-end tests. CPU time comes from
# /proc/<pid>/task/*/schedstat (nanoseconds on the CPU); a thread's
# wake-ups are its voluntary context switches (each time it slept and was
# woken), not the times it was put on a CPU, which on a loaded machine
# count every preemption too.
#
#   bench/watch_idle.sh ZEPHLET [SECONDS] [MODE]
#
# MODE:
#   watch    (default) the watch hot key and a click pick the chat window;
#            measured from 2 s after the reader rests ("ocr_rest")
#   nowatch  no watch: measured from 20 s after launch
#   stopped  a watch, then the chat closes (the watch stops as gone):
#            measured from 20 s after that
# Prints each thread's CPU and wake-ups a second, then the program's and
# the X server's share of one core and the load. Use a Release build.
source "$(dirname "$0")/../Tests/e2e/common.sh"
program="$(cd "$(dirname "${1:?usage: watch_idle.sh ZEPHLET [SECONDS] [watch|nowatch|stopped]}")" && pwd)/$(basename "$1")"
seconds="${2:-60}"
mode="${3:-watch}"
here="$(cd "$(dirname "$0")/../Tests/e2e" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
for tool in xdotool bc; do command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }; done
e2e_home
e2e_xserver
e2e_desktop /usr/bin/python3 "$here/chat_target.py"
e2e_offline_settings es en
export LANG=C.UTF-8 LANGUAGE=en
target=$(xdotool search --sync --name chat-target | head -n1)
[ -n "$target" ] || fail "no chat window" "$work/target.log"
now() { date +%s.%N; }
"$program" >"$work/app.out" 2>&1 &
app=$!
e2e_pids+=("$app")
launched=$(now)
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.out"

watch() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$target")"
    sleep 1
    xdotool key ctrl+alt+f
    wait_for 50 grep -qs " watch_pick" "$log" || fail "the picker did not open" "$work/app.out"
    sleep 1.5
    xdotool mousemove $((X + 200)) $((Y + 100))
    sleep 1
    xdotool click 1
    wait_for 100 grep -qs " watch_start " "$log" || fail "the watch did not start" "$work/app.out"
    wait_for 900 grep -qs " ocr_rest" "$log" || echo "the reader did not rest within 90 s"
    sleep 2
}
case "$mode" in
watch) watch ;;
nowatch)
    while [ "$(echo "$(now) - $launched < 20" | bc)" = 1 ]; do sleep 0.2; done
    ;;
stopped)
    watch
    xdotool windowclose "$target" 2>/dev/null || kill "$target_pid"
    wait_for 100 grep -qs " watch_stop" "$log" || fail "the watch did not stop" "$work/app.out"
    sleep 20
    ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

# "thread-id name nanoseconds-on-cpu wake-ups", sorted for join.
threads() {
    local t
    for t in /proc/"$app"/task/*; do
        echo "$(basename "$t") $(tr ' ' _ <"$t/comm") $(awk '{print $1}' "$t/schedstat")" \
            "$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$t/status")"
    done | sort
}
total() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }
threads >"$work/threads0"
p0=$(total "$app") x0=$(total "$xvfb_pid") t0=$(now)
sleep "$seconds"
threads >"$work/threads1"
p1=$(total "$app") x1=$(total "$xvfb_pid") t1=$(now)
kill -0 "$app" 2>/dev/null || fail "the program ended" "$work/app.out"
span=$(echo "$t1 - $t0" | bc)
echo "zephlet ($mode), ${span%??????} s, per thread:"
join "$work/threads0" "$work/threads1" |
    awk -v span="$span" '{ printf "  %-18s %8.1f ms  %6.1f wake-ups/s\n", $2, ($6 - $3) / 1e6, ($7 - $4) / span }' |
    sort -k2 -n -r
echo "program $(echo "scale=3; 100 * ($p1 - $p0) / 1000000000 / $span" | bc) %, X server" \
    "$(echo "scale=3; 100 * ($x1 - $x0) / 1000000000 / $span" | bc) % of one core; load $(cut -d' ' -f1-3 /proc/loadavg)"
