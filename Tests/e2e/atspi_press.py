#!/usr/bin/python3
# Presses a push button of a running application through the accessibility
# bus, as a screen reader (or a click) would: "atspi_press.py APP NAME"
# finds the application whose name contains APP and in it a push button
# named NAME, and runs its first action. Exit 1 when there is none.
import sys

from atspi_find import Atspi, applications, first, visit

app_name, button_name = sys.argv[1], sys.argv[2]

button = first(app_name, lambda n: n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name() == button_name)
if button:
    button.get_action_iface().do_action(0)
    print("pressed", button_name, flush=True)
    sys.exit(0)
print("no button", button_name, flush=True)
# What there was, for the failure report.
seen = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    print("application", app.get_name() if app else None, flush=True)
for app in applications(app_name):
    visit(app, lambda n: seen.append(n.get_name()) if n.get_role() == Atspi.Role.PUSH_BUTTON else None)
print("buttons", seen, flush=True)
sys.exit(1)
