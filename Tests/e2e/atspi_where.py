#!/usr/bin/python3
# Where a part of a running application is on the screen, as assistive
# technology sees it: "atspi_where.py APP NAME..." finds the application
# whose name contains APP and in it a showing object with one of the NAMEs
# (any role), and prints the centre of its screen extents as "X Y". Exit 1
# when there is none within 20 s. Lets a test click a button that has no
# keyboard shortcut with a real pointer.
import sys

from atspi_find import Atspi, applications, first, visit

app_name, names = sys.argv[1], set(sys.argv[2:])


def extents(node):
    return node.get_extents(Atspi.CoordType.SCREEN)


found = first(app_name,
              lambda n: n.get_name() in names and n.get_state_set().contains(Atspi.StateType.SHOWING),
              accept=lambda n: extents(n).width > 0 and extents(n).height > 0)
if found:
    r = extents(found)
    print(r.x + r.width // 2, r.y + r.height // 2, flush=True)
    sys.exit(0)
print("nothing named", sorted(names), file=sys.stderr, flush=True)
# What there was, for the failure report.
seen = []


def note(node):
    showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
    seen.append(f"{node.get_role_name()}:{node.get_name()!r}{'' if showing else ' (hidden)'}")


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None:
        seen.append(f"application:{app.get_name()!r}")
for app in applications(app_name):
    visit(app, note)
print("seen:", ", ".join(seen), file=sys.stderr, flush=True)
sys.exit(1)
