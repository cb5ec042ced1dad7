#!/usr/bin/python3
# Presses a push button of a running application through the accessibility
# bus, as a screen reader (or a click) would: "atspi_press.py APP NAME"
# finds the application whose name contains APP and in it a push button
# named NAME, and runs its first action. Exit 1 when there is none.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

app_name, button_name = sys.argv[1], sys.argv[2]


def walk(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == button_name:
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
        button = walk(app)
        if button:
            button.get_action_iface().do_action(0)
            print("pressed", button_name, flush=True)
            sys.exit(0)
    time.sleep(0.2)
print("no button", button_name, flush=True)
# What there was, for the failure report.
seen = []


def names(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        if node.get_role() == Atspi.Role.PUSH_BUTTON:
            seen.append(node.get_name())
        for i in range(node.get_child_count()):
            names(node.get_child_at_index(i), depth + 1)
    except gi.repository.GLib.Error:
        return


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    print("application", app.get_name() if app else None, flush=True)
    if app is not None and app_name.lower() in (app.get_name() or "").lower():
        names(app)
print("buttons", seen, flush=True)
sys.exit(1)
