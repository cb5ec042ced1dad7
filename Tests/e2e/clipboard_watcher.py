#!/usr/bin/python3
# A clipboard manager in a few lines: it holds the user's last copy (the
# text it is given) and, as clipboard managers do, reads the text of every
# new owner of the clipboard the moment it changes hands, logging what it
# read with CLOCK_MONOTONIC time stamps.
import sys
import time
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text!r}", flush=True)


clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def changed(board, _event):
    board.request_text(lambda _b, text: log("read", text or ""))


clipboard.set_text(sys.argv[1], -1)
clipboard.connect("owner-change", changed)
log("ready", "")
Gtk.main()
