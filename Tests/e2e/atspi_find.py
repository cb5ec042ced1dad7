# What the accessibility scripts share: the applications whose name
# contains a text, and a search of one application's tree (40 levels deep
# at most; an object that goes away meanwhile ends its branch).
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def applications(app_name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app_name.lower() in (app.get_name() or "").lower():
            yield app


def walk(node, matches, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if matches(node):
            return node
        for i in range(node.get_child_count()):
            found = walk(node.get_child_at_index(i), matches, depth + 1)
            if found:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def visit(node, each, depth=0):
    if node is None or depth > 40:
        return
    try:
        each(node)
        for i in range(node.get_child_count()):
            visit(node.get_child_at_index(i), each, depth + 1)
    except gi.repository.GLib.Error:
        return


def first(app_name, matches, accept=lambda node: True, seconds=20):
    """The first object of the named application that matches and is
    accepted, asked again every 0.2 s for at most the given seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in applications(app_name):
            found = walk(app, matches)
            if found and accept(found):
                return found
        time.sleep(0.2)
    return None
