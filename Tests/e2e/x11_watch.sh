#!/usr/bin/env bash
# The real program watching a real GTK chat window (chat_target.py) on a
# real X11 desktop (Xvfb, openbox): the watch hot key opens the picker, a
# click on the message list picks it, and each new English message is
# printed (--print-result) and painted over the window in Spanish, as
# Apertium translates it on the device. Screen reading is imperfect, so a
# message counts when most of its translation's words are there, and all
# but one must.
#   watch   five new messages in a list with room for them (it does not
#           scroll), the time from each to its translation painted and the
#           median printed; the overlay read back from the screen where the
#           last one stood; a still window for 15 s (the program's and the
#           X server's CPU printed); closing the chat ends the watch as gone.
#   scrolling  the same five messages in a full list, which each of them
#           scrolls: the same times printed, to compare with "watch".
#   follow  a list long enough to scroll: a scroll step is seen as one;
#           the window dragged by its title bar, then moved by the window
#           manager: the overlay is read back at the new place; the probe's
#           own drag prints how far the overlay trails the window; a window
#           raised over the list.
#           It is reported partly covered, nothing is painted over it; over
#           all of the list, all; unmapped, clear, and the overlay is back.
#   lost    the X server killed while the window is watched: the program
#           ends by itself with status 0 and logs the lost display.
#   grab    another application holds the pointer: the picker says so and
#           ends; once it lets go, the picker starts a watch. Its badge
#           stands beside the chat without the keyboard; a click on it ends
#           the watch.
#   capture a 1920 x 1080 chat: zephlet-watch capture takes only the first
#           look of a still window, samples a window that draws, switches
#           its rate for a window that draws nothing new, keeps streaming a
#           window that resizes itself all the time, makes no frame of a
#           pop-up shown over the window and taken away, and ends when the
#           window goes; then the program's memory idle and while watching
#           the chat is printed, and what stays at rest by kind.
# Figures are printed, never asserted.
# Usage: x11_watch.sh PATH_TO_ZEPHLET PATH_TO_ZEPHLET_READ [watch|scrolling|follow|grab|capture|lost]
#        [PATH_TO_ZEPHLET_WATCH] [PATH_TO_OVERLAY_PROBE]
source "$(dirname "$0")/common.sh"
program="$1"
reader="$2"
mode="${3:-watch}"
watch_tool="${4:-}"
probe="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "python3-gi with GTK 3 is not installed"; exit 77; }
for tool in xdotool xwininfo; do command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }; done
# Quick picker openings and cancels leave a few of Qt's own key events
# unfreed inside libQt6Gui (no frame of ours), and the recogniser's
# dictionaries are held by its engine at quit: leaks are not what this test
# judges.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
e2e_home
chat=()
case "$mode" in
capture)
    export E2E_SCREEN=2048x1200x24
    chat=(--size 1920x1080 --at 0,0)
    ;;
# More messages than the list shows: it starts scrolled to the bottom.
follow | scrolling) chat=(--opening 14) ;;
esac
e2e_xserver
echo "good morning" | apertium eng-spa >/dev/null 2>&1 ||
    fail "Apertium's English-Spanish pair is not installed (scripts/setup installs it)"
e2e_desktop /usr/bin/python3 "$here/chat_target.py" "${chat[@]}"
# Spanish is the user's own language: the English chat is translated, on
# the device only.
e2e_offline_settings es en
export LANG=C.UTF-8 LANGUAGE=en
target=$(xdotool search --sync --name chat-target | head -n1)
[ -n "$target" ] || fail "no chat window" "$work/target.log"

# Tries the command after $1 until it succeeds, for up to $1 seconds.
within() {
    local end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -ge "$end" ] && return 1
        sleep 0.2
    done
}
at_least() { [ "$(echo "$1 >= $2" | bc)" -eq 1 ]; }
# The number after "NAME " in the tool's output file $2.
figure_of() { sed -n "s/^$1 \([0-9]*\).*/\1/p" "$2" | head -n1; }
if [ "$mode" = capture ]; then
    [ -x "$watch_tool" ] || fail "no zephlet-watch given"
    capture() { "$watch_tool" capture "$@" 2>>"$work/tool.err"; }
    # A still window (its caret does not blink): the first look, then
    # nothing. Its first frames may still come on a loaded machine: it
    # counts as still once a short run sees nothing after the first look.
    # A run's end gives the window back to the screen, which makes it draw
    # again: another run keeps it redirected meanwhile, as a compositing
    # manager would.
    capture --title chat-target --seconds 200 >"$work/holder.out" &
    holder=$!
    e2e_pids+=("$holder")
    wait_for 100 grep -qs '^window ' "$work/holder.out" || fail "the capture tool did not start" "$work/tool.err"
    still() { capture --title chat-target --seconds 2 >"$work/settle.out" && [ "$(figure_of samples "$work/settle.out")" = 1 ]; }
    within 60 still || fail "the chat window never came to rest" "$work/settle.out" "$work/tool.err"
    capture --title chat-target --seconds 5 >"$work/still.out" || fail "the capture tool failed" "$work/still.out" "$work/tool.err"
    cat "$work/still.out"
    grep -q '^window .* 1920x1080 points' "$work/still.out" || fail "the chat is not 1920 x 1080" "$work/still.out"
    # The first look alone: nothing sampled after it, however late a loaded
    # machine takes it.
    [ "$(figure_of samples "$work/still.out")" = 1 ] && [ "$(figure_of frames "$work/still.out")" = 1 ] ||
        fail "a still window was sampled after its first look" "$work/still.out"
    # A window shown over the chat and taken away again (a pop-up that
    # takes no focus): the chat's own picture is unchanged, so whatever
    # that wakes gives no frame beyond the first look.
    capture --title chat-target --seconds 5 >"$work/over.out" &
    tool_pid=$!
    e2e_pids+=("$tool_pid")
    wait_for 100 grep -qs '^window ' "$work/over.out" || fail "the capture tool did not start" "$work/tool.err"
    sleep 1
    /usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
w = Gtk.Window(type=Gtk.WindowType.POPUP)
w.move(300, 200)
w.set_default_size(600, 400)
def shown(*_):
    print("shown", flush=True)
    GLib.timeout_add(1000, lambda: (w.hide(), GLib.timeout_add(300, Gtk.main_quit)))
w.connect("map-event", shown)
w.show_all()
Gtk.main()' >"$work/popup.log" 2>&1
    grep -q "^shown" "$work/popup.log" || fail "the pop-up was not shown" "$work/popup.log"
    wait "$tool_pid" || fail "the capture tool failed" "$work/over.out" "$work/tool.err"
    cat "$work/over.out"
    [ "$(figure_of frames "$work/over.out")" = 1 ] ||
        fail "a window shown over the still chat and taken away made frames" "$work/over.out"
    kill "$holder"

    # A window that draws: each new message is sampled and makes a frame.
    capture --title chat-target --seconds 6 >"$work/draw.out" &
    tool_pid=$!
    e2e_pids+=("$tool_pid")
    wait_for 100 grep -qs '^window ' "$work/draw.out" || fail "the capture tool did not start" "$work/tool.err"
    for n in 1 2 3; do
        kill -USR1 "$target_pid"
        wait_for 100 sh -c "[ \$(grep -c ' message ' '$work/target.log') -ge $n ]" || fail "the chat did not post" "$work/target.log"
        sleep 1
    done
    wait "$tool_pid" || fail "the capture tool failed" "$work/draw.out" "$work/tool.err"
    cat "$work/draw.out"
    [ "$(figure_of samples "$work/draw.out")" -ge 3 ] && [ "$(figure_of frames "$work/draw.out")" -ge 3 ] ||
        fail "three new messages did not give samples and frames" "$work/draw.out"

    # A window that draws all the time but shows nothing new: the rate
    # falls to the quiet one, and back with a new message; the window
    # closed ends the run.
    /usr/bin/python3 "$here/chat_target.py" --title redrawing --redraw-every 100 --size 400x300 --at 1400,700 \
        >"$work/redrawing.log" 2>&1 &
    redrawing=$!
    e2e_pids+=("$redrawing")
    wait_for 100 grep -qs " ready " "$work/redrawing.log" || fail "the redrawing window did not start" "$work/redrawing.log"
    capture --title redrawing --seconds 120 >"$work/rate.out" &
    tool_pid=$!
    e2e_pids+=("$tool_pid")
    wait_for 300 grep -qs "^rate 2 a second" "$work/rate.out" || fail "the rate did not fall for a window showing nothing new" "$work/rate.out" "$work/tool.err"
    kill -USR1 "$redrawing"
    wait_for 300 grep -qs "^rate 4 a second" "$work/rate.out" || fail "the rate did not rise for a new message" "$work/rate.out"
    kill "$redrawing"
    wait_for 300 sh -c "! kill -0 $tool_pid 2>/dev/null" || fail "the capture did not end with its window" "$work/rate.out"
    cat "$work/rate.out"
    grep -q "^stopped: " "$work/rate.out" || fail "the closed window was not reported" "$work/rate.out"

    # A window that resizes itself every 15 ms: samples keep coming, each
    # of one of its two sizes (most reads overlap a resize), and the stream
    # never ends.
    /usr/bin/python3 "$here/chat_target.py" --title resizing --resize-every 15 --size 400x300 --at 1400,700 \
        >"$work/resizing.log" 2>&1 &
    resizing=$!
    e2e_pids+=("$resizing")
    wait_for 100 grep -qs " ready " "$work/resizing.log" || fail "the resizing window did not start" "$work/resizing.log"
    before=$(grep -c " resized " "$work/resizing.log")
    capture --title resizing --seconds 4 >"$work/resize.out" || fail "the capture tool failed" "$work/resize.out" "$work/tool.err"
    resizes=$(($(grep -c " resized " "$work/resizing.log") - before))
    kill "$resizing"
    cat "$work/resize.out"
    echo "the window resized itself $resizes times meanwhile"
    [ "$(figure_of samples "$work/resize.out")" -ge 2 ] || fail "a resizing window was not sampled" "$work/resize.out"
    grep -q "^stopped: " "$work/resize.out" && fail "the stream of a resizing window ended" "$work/resize.out"
    sed -n 's/^sizes \(.*\) pixels$/\1/p' "$work/resize.out" | tr -d ' ' | tr ',' '\n' | grep -vqx '400x300\|440x340' &&
        fail "a sample of a resizing window had neither of its sizes" "$work/resize.out"
fi

# The program's resident memory in MB.
resident() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# The same by kind, in kB: private memory, pages of files (code and fonts
# read in), shared memory (capture segments, the windows' backing stores).
kinds() { awk '/^Rss(Anon|File|Shmem):/ {printf "%s ", $2}' "/proc/$1/status"; }
"$program" --print-result >"$work/app.out" 2>"$work/app.err" &
app=$!
e2e_pids+=("$app")
wait_for 300 grep -qs " launch " "$log" || fail "the program did not launch" "$work/app.err"
grep " launch " "$log" | grep -q "watch_hotkey=true" || fail "the watch hot key was not registered" "$work/app.err"

now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
share() { /usr/bin/python3 "$here/watch_words.py" "$@"; }
# The client area's place on the screen (root pixels).
place() {
    local info
    info=$(xwininfo -id "$target")
    wx=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
    wy=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
    ww=$(echo "$info" | sed -n 's/.*Width: *//p')
    wh=$(echo "$info" | sed -n 's/.*Height: *//p')
}
# The program's reader, here a measuring tool: what the recognition
# library keeps of its dictionaries to the end is not this test's concern.
read_screen() {
    /usr/bin/python3 "$here/region.py" "$@" "$work/shot.png" &&
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$reader" "$work/shot.png" | cut -f2- >"$work/read.txt"
}
translated() { printf '%s\n' "$1" | apertium eng-spa | sed 's/[*#@]//g; s/^ *//'; }

if [ "$mode" = grab ]; then
    # Another application holds the pointer (a menu is open): the picker
    # cannot take it, so it says so and ends, with no watch started.
    /usr/bin/python3 "$here/pointer_grab.py" >"$work/grab.log" 2>&1 &
    grabber=$!
    e2e_pids+=("$grabber")
    wait_for 100 grep -qs " grabbed GDK_GRAB_SUCCESS" "$work/grab.log" || fail "the pointer could not be grabbed" "$work/grab.log"
    xdotool key ctrl+alt+f
    wait_for 100 grep -qs " watch_pick_cancel" "$log" || fail "the refused grab did not end the picker" "$work/app.err"
    grep -q " watch_pick$" "$log" || fail "the hot key did not open the picker" "$work/app.err"
    grep -q " watch_start " "$log" && fail "a watch started without the pointer" "$work/app.err"
    echo "the picker ended: $(grep " watch_pick" "$log" | tr '\n' ' ')"
    # Once the menu has closed, the picker works: the hot key opens it,
    # Escape closes it, and it opens again below.
    kill "$grabber"
    wait "$grabber" 2>/dev/null
    picks=$(grep -c " watch_pick$" "$log")
    # Its window goes when the server has ended its connection, grab and all.
    wait_for 100 sh -c '! xdotool search --name pointer-grab >/dev/null' || fail "the grabbing window stayed"
    xdotool key ctrl+alt+f
    wait_for 100 sh -c "[ \$(grep -c ' watch_pick\$' '$log') -gt $picks ]" || fail "the hot key did not open the picker again" "$work/app.err"
    xdotool key Escape
    wait_for 100 sh -c "[ \$(grep -c ' watch_pick_cancel' '$log') -gt 1 ]" || fail "Escape did not close the picker" "$work/app.err"
fi

if [ "$mode" = capture ]; then
    # The program at rest before any watch.
    sleep 3
    idle_mb=$(resident "$app")
    idle_kinds=$(kinds "$app")
fi

# The picker: the hot key, then a click on the message list.
place
xdotool mousemove $((wx + ww / 2)) $((wy + 60))
xdotool key ctrl+alt+f
wait_for 100 grep -qs " watch_pick" "$log" || fail "the hot key did not open the picker" "$work/app.err"
# The picker finds the window's panes from a picture of it; the click
# picks whatever lies under the pointer then (the pane, else the window).
sleep 1
xdotool mousemove $((wx + ww / 2)) $((wy + 80)) click 1
wait_for 200 grep -qs " watch_start " "$log" || fail "the click did not start the watch" "$work/app.err"
grep " watch_start " "$log"
# The opening messages are read and painted first.
wait_for 600 grep -qs "^⌖ " "$work/app.out" || fail "nothing was painted over the opening messages" "$work/app.err"

# A new message; waits until its translation is printed (most of its
# words) and prints the time it took from the message's post.
messages=0
painted=0
delays=()
post() {
    local before text spanish start
    messages=$((messages + 1))
    before=$(grep -c " message " "$work/target.log")
    start=$(now)
    kill -USR1 "$target_pid"
    wait_for 100 sh -c "[ \$(grep -c ' message ' '$work/target.log') -gt $before ]" ||
        fail "the chat did not post its message" "$work/target.log"
    text=$(grep " message " "$work/target.log" | tail -n1 | cut -d' ' -f4-)
    spanish=$(translated "$text")
    if wait_for 200 sh -c "at_least() { [ \"\$(echo \"\$1 >= \$2\" | bc)\" -eq 1 ]; };
            at_least \$(/usr/bin/python3 '$here/watch_words.py' '$spanish' '$work/app.out') 0.6"; then
        painted=$((painted + 1))
        delays+=("$(since "$start")")
        echo "message $messages \"$text\" -> \"$spanish\": painted after ${delays[-1]} s"
    else
        echo "message $messages \"$text\": \"$spanish\" not printed in 20 s"
    fi
    last_text="$text" last_spanish="$spanish"
}

# The median of the delays from a message to its translation painted.
median_delay() {
    printf '%s\n' "${delays[@]}" | sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Posts $1 messages a second or more apart (the translation in between)
# and prints the median delay to the painted translation.
post_messages() {
    local n
    for n in $(seq 1 "$1"); do
        post
        sleep 1
    done
    [ "$painted" -ge $((messages - 1)) ] || fail "only $painted of $messages messages were painted" "$work/app.out" "$work/app.err"
    echo "$2 chat: new message to its translation painted, median $(median_delay) s of $painted messages" \
        "(load $(cut -d' ' -f1 /proc/loadavg))"
}

# The overlay, read back from the screen over the message list: the
# Spanish is there and the English it covers is not.
check_overlay() {
    place
    local spanish english
    spanish_shown() { read_screen $wx $wy $ww $((wh - 40)) && at_least "$(share "$last_spanish" "$work/read.txt")" 0.6; }
    within 30 spanish_shown ||
        fail "$1: the translation of \"$last_text\" is not on the screen over the list" "$work/read.txt" "$work/app.out"
    spanish=$(share "$last_spanish" "$work/read.txt")
    english=$(share "$last_text" "$work/read.txt")
    echo "$1: read back over the list: $spanish of the Spanish, $english of the English"
    at_least "$english" 0.5 && fail "$1: the English of \"$last_text\" still shows" "$work/read.txt"
    return 0
}

case "$mode" in
watch)
    post_messages 5 "still"
    check_overlay "in place"
    # A still window: nothing to sample, nothing to read.
    wait_for 300 grep -qs " watch_painted " "$log"
    sleep 2
    cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
    a0=$(cpu "$app") x0=$(cpu "$xvfb_pid") t0=$(now)
    sleep 15
    a1=$(cpu "$app") x1=$(cpu "$xvfb_pid") t1=$(now)
    hz=$(getconf CLK_TCK)
    echo "still window for $(echo "$t1 - $t0" | bc | cut -c1-5) s: program $(echo "scale=2; 100 * ($a1 - $a0) / $hz / ($t1 - $t0)" | bc) %," \
        "X server $(echo "scale=2; 100 * ($x1 - $x0) / $hz / ($t1 - $t0)" | bc) % of one core (load $(cut -d' ' -f1 /proc/loadavg))"
    # Closing the chat ends the watch.
    start=$(now)
    xdotool windowclose "$target" 2>/dev/null || kill "$target_pid"
    wait_for 100 grep -qs " watch_stop .*why=gone" "$log" || fail "closing the chat did not stop the watch as gone" "$work/app.err"
    echo "watch stopped $(since "$start") s after the chat closed"
    ;;
scrolling)
    # Each message scrolls the full list by its height: the list moves,
    # and only the new line is new.
    shifts=$(grep -c " watch_shift " "$log")
    post_messages 5 "scrolling"
    [ "$(grep -c " watch_shift " "$log")" -gt "$shifts" ] || fail "the list did not scroll" "$work/app.err"
    check_overlay "in place"
    ;;
capture)
    post
    post
    [ "$painted" -ge 1 ] || fail "no message was painted" "$work/app.out" "$work/app.err"
    watching_mb=$(resident "$app")
    note=""
    grep -q asan "/proc/$app/maps" && note=" (a sanitizer build: its shadow memory and held-back frees count too)"
    echo "memory: idle $idle_mb MB, watching the 1920 x 1080 chat $watching_mb MB:" \
        "$(echo "$watching_mb - $idle_mb" | bc) MB more (goal at most 40 MB)$note"
    # The most it held: the pane's first read, in strips.
    peak_mb=$(awk '/^VmHWM:/ {printf "%.1f", $2 / 1024}' "/proc/$app/status")
    echo "memory: at most $peak_mb MB so far, $(echo "$peak_mb - $idle_mb" | bc) MB above idle"
    # The reader's engines are let go once it has rested: what stays is the
    # watch's own.
    if wait_for 900 grep -qs " ocr_rest" "$log"; then
        sleep 1
        rested_mb=$(resident "$app")
        echo "memory: still watching, the reader at rest: $rested_mb MB, $(echo "$rested_mb - $idle_mb" | bc) MB above idle"
        read -r anon0 file0 shared0 <<<"$idle_kinds"
        read -r anon1 file1 shared1 <<<"$(kinds "$app")"
        echo "memory at rest above idle by kind: private $(echo "scale=1; ($anon1 - $anon0) / 1024" | bc) MB," \
            "file pages $(echo "scale=1; ($file1 - $file0) / 1024" | bc) MB (code and fonts read in)," \
            "shared $(echo "scale=1; ($shared1 - $shared0) / 1024" | bc) MB (capture segments, the windows' backing stores)"
    fi
    ;;
follow)
    # A scroll step of the list: seen as the list moving, not as new text.
    shifts=$(grep -c " watch_shift " "$log")
    kill -USR2 "$target_pid"
    wait_for 100 grep -qs " scrolled " "$work/target.log" || fail "the chat did not scroll" "$work/target.log"
    wait_for 100 sh -c "[ \$(grep -c ' watch_shift ' '$log') -gt $shifts ]" ||
        fail "the scroll step was not seen as one" "$work/app.err"
    grep " watch_shift " "$log" | tail -n1
    post
    # Dragged by the title bar (the window manager moves it): the watch
    # hears the move and the overlay is at the new place.
    place
    moves=$(grep -c " watch_moved " "$log")
    start=$(now)
    xdotool mousemove $((wx + 150)) $((wy - 10)) mousedown 1
    for step in 1 2 3 4 5 6; do xdotool mousemove $((wx + 150 + 20 * step)) $((wy - 10 + 15 * step)); done
    xdotool mouseup 1
    wait_for 100 sh -c "[ \$(grep -c ' watch_moved ' '$log') -gt $moves ]" || fail "the drag was not followed" "$work/app.err"
    echo "drag followed $(since "$start") s after it began"
    check_overlay "after the drag"
    # Moved by the window manager at once.
    moves=$(grep -c " watch_moved " "$log")
    xdotool windowmove --sync "$target" 40 60
    wait_for 100 sh -c "[ \$(grep -c ' watch_moved ' '$log') -gt $moves ]" || fail "the move was not followed" "$work/app.err"
    check_overlay "after the move"
    # The probe's own drag, in small steps as a hand makes them: how far
    # the overlay trails the window.
    if [ -x "$probe" ]; then
        "$probe" "$target" "$app" drag >"$work/probe.out" 2>&1 || fail "the overlay did not follow the probe's drag" "$work/probe.out"
        cat "$work/probe.out"
    fi
    # Another application's window over the list: the watch reports what it covers.
    place
    /usr/bin/python3 -c '
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="cover")
w.set_default_size(int(sys.argv[3]), int(sys.argv[4]))
w.move(int(sys.argv[1]), int(sys.argv[2]))
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()' $((wx + ww / 2)) $((wy + 20)) $((ww / 2 + 40)) $((wh - 100)) >"$work/cover.log" 2>&1 &
    e2e_pids+=("$!")
    wait_for 100 grep -qs " watch_cover_by " "$log" || fail "the covering window was not seen" "$work/app.err"
    grep " watch_cover_by " "$log" | tail -n1
    wait_for 100 grep -qs " watch_cover state=partial" "$log" || fail "the half cover was not reported as partial" "$work/app.err"
    cover=$(xdotool search --sync --name '^cover$' | head -n1)
    # Nothing is painted over the covering window (blank itself): no
    # letters are read where it stands.
    cx=$((wx + ww / 2 + 10)) cw=$((ww / 2 - 20))
    read_screen $cx $((wy + 30)) $cw $((wh - 120)) || fail "the covered part could not be read"
    letters=$(tr -cd '[:alpha:]' <"$work/read.txt" | wc -c)
    [ "$letters" -le 2 ] || fail "text was read over the covering window" "$work/read.txt" "$work/app.out"
    # Over all of the list: the translations are taken down; away: back.
    xdotool windowsize "$cover" $((ww + 40)) $((wh + 40)) windowmove "$cover" $((wx - 20)) $((wy - 40))
    wait_for 100 grep -qs " watch_cover state=all" "$log" || fail "a cover over all of it was not reported as all" "$work/app.err"
    xdotool windowunmap "$cover"
    wait_for 100 grep -qs " watch_cover state=clear" "$log" || fail "the cover going was not reported as clear" "$work/app.err"
    check_overlay "after the cover went"
    ;;
grab)
    # The badge: a small window beside the chat's top-right corner, laid
    # out by the program itself (override-redirect), never holding the
    # keyboard; a click on it ends the watch.
    place
    badge=""
    find_badge() {
        local id info
        for id in $(xdotool search --all --onlyvisible --pid "$app" 2>/dev/null); do
            info=$(xwininfo -id "$id")
            echo "$info" | grep -q "Override Redirect State: yes" || continue
            bw=$(echo "$info" | sed -n 's/.*Width: *//p')
            bh=$(echo "$info" | sed -n 's/.*Height: *//p')
            bx=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
            by=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
            if [ "$bh" -lt 60 ] && [ "$bw" -lt 400 ] && [ "$bx" -gt $((wx + ww / 2)) ]; then
                badge=$id
                return 0
            fi
        done
        return 1
    }
    within 20 find_badge || fail "no badge beside the chat" "$work/app.err"
    echo "badge at $bx,$by ${bw}x${bh}; the chat at $wx,$wy ${ww}x${wh}"
    [ "$(xdotool getwindowfocus)" != "$badge" ] || fail "the badge holds the keyboard"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
    wait_for 100 grep -qs " watch_stop .*why=badge" "$log" || fail "a click on the badge did not end the watch" "$work/app.err"
    [ "$(xdotool getwindowfocus)" != "$badge" ] || fail "the click gave the badge the keyboard"
    ;;
lost)
    # The X server goes while the window is watched (the stream's own
    # connection breaks with Qt's): the program ends by itself, status 0,
    # having logged the loss; no crash, no stuck stream.
    e2e_lose_display "$app" 60
    status=$e2e_exit
    [ "$status" -lt 128 ] || fail "the program crashed when its display went away (status $status)" "$work/app.err"
    [ "$status" -eq 0 ] || fail "the program ended with $status when its display went away" "$work/app.err"
    grep -q " display_lost" "$log" || fail "the lost display was not logged" "$work/app.err"
    echo "passed ($mode)"
    exit 0
    ;;
esac
e2e_terminate "$app" "$work/app.err"
echo "passed ($mode)"
