#!/usr/bin/env bash
# Quitting at any moment of start-up ends the program in order: SIGTERM at
# every half second of the first 15 s after the start (counted from when the
# program's own code runs), as logout, Quit or
# the keep-alive hand-over send it, must give exit status 0 every time (a
# crash here makes the keep-alive agent restart a program the user quit).
# Each copy starts in a fresh home on a shared private X server and reads a
# large screen image from half a second on, so reading work (engines
# starting, strips being read) is in flight when the request comes. The 30
# moments are spread over lanes that run side by side, to keep the time
# down (about two minutes under the sanitizers).
# Usage: quit_during_start.sh PATH_TO_ZEPHLET [LANES]
program="$1"
lanes="${2:-5}"
# Leak detection stays on: work the start-up left running must end or be
# owned at quit (a quit while a read is still inside the recogniser ends
# the process before the leak check, which is not a leak of the quit).
source "$(dirname "$0")/common.sh"
e2e_home
e2e_xserver
unset XPC_SERVICE_NAME

# A 2400 x 1500 grey screen with 40 rows of word-like ink, as PGM.
python3 - "$work/screen.pgm" <<'PY'
import random, sys
w, h = 2400, 1500
rows = [bytearray(b"\xf0" * w) for _ in range(h)]
rnd = random.Random(7)
for line in range(40):
    top = 20 + line * 36
    x = 40 + rnd.randrange(200)
    while x < w - 200:
        for stroke in range(rnd.randrange(3, 9)):
            sw, sh = rnd.randrange(2, 5), rnd.randrange(10, 20)
            for y in range(top + 20 - sh, top + 20):
                rows[y][x:x + sw] = b"\x20" * sw
            x += sw + rnd.randrange(3, 8)
        x += 14
with open(sys.argv[1], "wb") as f:
    f.write(b"P5 %d %d 255\n" % (w, h))
    for r in rows:
        f.write(r)
PY

# One copy in its own home, quit after $1 seconds: prints "$1 status".
quit_after() {
    local seconds="$1" home="$work/at-$1" pid status watchdog
    mkdir -p "$home/run"
    chmod 700 "$home/run"
    (
        export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
            XDG_RUNTIME_DIR="$home/run"
        exec "$program" --read-image "$work/screen.pgm"
    ) >"$home/out.log" 2>&1 &
    pid=$!
    # The clock starts when the program's own code runs (SIGTERM blocked or
    # caught): before that the dynamic loader is still at work, which a
    # busy machine (or ASan) can stretch past half a second, and the
    # default action of the signal is all there is.
    # Waited for as an event, however long a loaded machine takes: a copy
    # that never gets there is a failure of its own, never a SIGTERM sent
    # into the loader by a clock that gave up.
    local mask held="" started=$SECONDS
    while [ -z "$held" ] && kill -0 "$pid" 2>/dev/null && ((SECONDS - started < 120)); do
        mask="$(awk '/^Sig(Blk|Cgt):/ { printf "%s ", $2 }' "/proc/$pid/status" 2>/dev/null)"
        for m in $mask; do (( 0x$m & 0x4000 )) && held=yes; done
        [ -n "$held" ] || sleep 0.02
    done
    if [ -z "$held" ]; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid"
        echo "$seconds never-held"
        return
    fi
    sleep "$seconds"
    kill -TERM "$pid" 2>/dev/null
    ( sleep 60; kill -KILL "$pid" ) >/dev/null 2>&1 &
    watchdog=$!
    wait "$pid"
    status=$?
    pkill -P "$watchdog" 2>/dev/null
    kill "$watchdog" 2>/dev/null
    echo "$seconds $status"
}

moments=()
for tenths in $(seq 5 5 150); do moments+=("$(printf '%d.%d' $((tenths / 10)) $((tenths % 10)))"); done
lane_pids=()
for ((lane = 0; lane < lanes; lane++)); do
    (
        for ((k = lane; k < ${#moments[@]}; k += lanes)); do quit_after "${moments[k]}"; done
    ) >"$work/lane-$lane" &
    lane_pids+=("$!")
done
wait "${lane_pids[@]}"

failed=0
while read -r seconds status; do
    if [ "$status" = never-held ]; then
        failed=1
        echo "the copy for ${seconds} s never reached its own code (SIGTERM neither held nor caught)"
    elif [ "$status" -ne 0 ]; then
        failed=1
        echo "SIGTERM at ${seconds} s: exit status $status"
        cat "$work/at-$seconds/out.log"
        tail -n 5 "$work/at-$seconds/.local/state/zephlet/events.log" 2>/dev/null
    fi
done < <(cat "$work"/lane-*)
[ "$(cat "$work"/lane-* | wc -l)" -eq "${#moments[@]}" ] || fail "not every copy reported"
[ "$failed" -eq 0 ] || fail "quitting during start-up did not end with status 0 every time"
grep -qs " debug_read " "$work"/at-15.0/.local/state/zephlet/events.log \
    || echo "note: the copy quit at 15 s had not finished its read"
echo "passed: exit 0 at each of ${#moments[@]} moments from 0.5 s to 15 s"
