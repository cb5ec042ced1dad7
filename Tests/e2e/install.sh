#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry and its icon under
# the prefix; the entry names the installed program and the icon, and the
# installed program runs away from the build folder.
# Usage: install.sh BUILD_DIR
source "$(dirname "$0")/common.sh"
build="$1"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || fail "cmake --install failed" "$work/install.out"

program="$prefix/bin/zephlet"
entry="$prefix/share/applications/zephlet.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/zephlet.svg"
[ -x "$program" ] || fail "no program at $program" "$work/install.out"
[ -f "$entry" ] || fail "no desktop entry at $entry" "$work/install.out"
[ -f "$icon" ] || fail "no icon at $icon" "$work/install.out"
grep -qx "Exec=$program" "$entry" || fail "the entry does not start the installed program" "$entry"
grep -qx "Icon=zephlet" "$entry" || fail "the entry does not name the icon" "$entry"
grep -q "<svg" "$icon" || fail "the icon is no SVG"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" >"$work/validate.out" 2>&1 || fail "the entry is not valid" "$work/validate.out"
fi

# The installed copy runs from its own place.
e2e_home
mkdir -p "$work/shots"
ZL_PLATFORM=sim QT_QPA_PLATFORM=offscreen "$program" --snapshot "$work/shots" --online-choice >"$work/out" 2>&1 &
pid=$!
e2e_pids+=("$pid")
wait_for 300 test -s "$work/shots/online-choice.png" || fail "the installed program saved no picture" "$work/out"
e2e_terminate "$pid" "$work/out"
echo "passed"
