#!/usr/bin/python3
# A clipboard manager in a few lines: it holds the user's last copy (the
# text it is given) and, as clipboard managers do, reads the text of every
# new owner of the clipboard the moment it changes hands, logging what it
# read with CLOCK_MONOTONIC time stamps.
# "--take-over": like the common managers that keep the clipboard owned, it
# then takes the clipboard over with the text it read (GTK offers it in
# several text types), ignoring the transient and secret marks.
# "--own-only": it only owns the clipboard with the text (an application
# that can be stopped while it owns the user's copy).
import sys
import time
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text!r}", flush=True)


take_over = "--take-over" in sys.argv
own_only = "--own-only" in sys.argv
text = [a for a in sys.argv[1:] if not a.startswith("--")][0]
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


# The text this manager put on the clipboard last.
held = [None]


def got(_board, read):
    log("read", read or "")
    # Our own takeover changes hands too: that is not taken over again.
    if take_over and read and read != held[0]:
        held[0] = read
        clipboard.set_text(read, -1)
        log("took", read)


def changed(board, _event):
    board.request_text(got)


held[0] = text
clipboard.set_text(text, -1)
if not own_only:
    clipboard.connect("owner-change", changed)
log("ready", "")
Gtk.main()
