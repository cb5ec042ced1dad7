#!/usr/bin/python3
# Where a part of a running application is on the screen, as assistive
# technology sees it: "atspi_where.py APP NAME..." finds the application
# whose name contains APP and in it a showing object with one of the NAMEs
# (any role), and prints the centre of its screen extents as "X Y". Exit 1
# when there is none within 20 s. Lets a test click a button that has no
# keyboard shortcut with a real pointer.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

app_name, names = sys.argv[1], set(sys.argv[2:])


def walk(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_name() in names and node.get_state_set().contains(Atspi.StateType.SHOWING):
            return node
        for i in range(node.get_child_count()):
            found = walk(node.get_child_at_index(i), depth + 1)
            if found:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app_name.lower() not in (app.get_name() or "").lower():
            continue
        found = walk(app)
        if found:
            r = found.get_extents(Atspi.CoordType.SCREEN)
            if r.width > 0 and r.height > 0:
                print(r.x + r.width // 2, r.y + r.height // 2, flush=True)
                sys.exit(0)
    time.sleep(0.2)
print("nothing named", sorted(names), file=sys.stderr, flush=True)
# What there was, for the failure report.
seen = []


def collect(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
        seen.append(f"{node.get_role_name()}:{node.get_name()!r}{'' if showing else ' (hidden)'}")
        for i in range(node.get_child_count()):
            collect(node.get_child_at_index(i), depth + 1)
    except gi.repository.GLib.Error:
        pass


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None:
        seen.append(f"application:{app.get_name()!r}")
        if app_name.lower() in (app.get_name() or "").lower():
            collect(app)
print("seen:", ", ".join(seen), file=sys.stderr, flush=True)
sys.exit(1)
