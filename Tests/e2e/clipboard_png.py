#!/usr/bin/python3
# Reads the clipboard's image/png into a file (exit 1 when it offers none),
# or, with --text TEXT, owns the clipboard with that text until killed.
import sys
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "--text":
    clipboard.set_text(sys.argv[2], -1)
    clipboard.store()
    print("ready", flush=True)
    Gtk.main()
    sys.exit(0)

status = [1]


def got(_board, data):
    raw = data.get_data() if data is not None else None
    if raw:
        with open(sys.argv[1], "wb") as out:
            out.write(raw)
        status[0] = 0
    Gtk.main_quit()


clipboard.request_contents(Gdk.Atom.intern("image/png", False), got)
GLib.timeout_add_seconds(5, Gtk.main_quit)
Gtk.main()
sys.exit(status[0])
