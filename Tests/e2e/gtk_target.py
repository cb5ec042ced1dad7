#!/usr/bin/python3
# A small GTK 3 program for the end-to-end tests of the typing side: a
# one-line entry, a password entry and a text view. It logs every text
# change, key press and focus change with CLOCK_MONOTONIC time stamps, so a
# test can tell what landed, where and when.
# "--focus password" starts with the password entry focused; "--focus
# terminal" adds a text view that tells the accessibility layer it is a
# terminal and focuses it. "--refuse-writes": the entry can be read through
# accessibility but takes text only from the keyboard and from pastes, as
# some toolkits' fields do, so a program must paste into it.
import sys
import time
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, GLib, Gtk

focus = sys.argv[sys.argv.index("--focus") + 1] if "--focus" in sys.argv else "entry"
refuse_writes = "--refuse-writes" in sys.argv


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text!r}", flush=True)


settings = Gtk.Settings.get_default()
# Focusing an entry keeps its caret where it was instead of selecting all.
settings.set_property("gtk-entry-select-on-focus", False)
w = Gtk.Window(title="gtk-target")
w.set_default_size(500, 300)
w.move(100, 100)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
w.add(box)
entry = Gtk.Entry()
entry.set_text("hello world")
box.pack_start(entry, False, False, 0)
pw = Gtk.Entry()
pw.set_visibility(False)
pw.set_text("secret")
box.pack_start(pw, False, False, 0)
tv = Gtk.TextView()
tv.get_buffer().set_text("line one\nline two")
box.pack_start(tv, True, True, 0)
entry.connect("changed", lambda e: log("entry", e.get_text()))
if refuse_writes:
    # Inserts come from a key press or a paste in progress; any other
    # (an accessibility write) is stopped.
    allowed = {"keys": False, "paste_until": 0.0}

    def key_press(_w, _ev):
        allowed["keys"] = True
        GLib.idle_add(lambda: allowed.update(keys=False))
        return False

    def paste(_e):
        # The paste inserts once the clipboard's owner answered.
        allowed["paste_until"] = time.monotonic() + 2.0

    def insert(e, _text, _length, _position):
        if time.monotonic() < allowed["paste_until"]:
            allowed["paste_until"] = 0.0
            return
        if allowed["keys"]:
            return
        e.stop_emission_by_name("insert-text")

    entry.connect("key-press-event", key_press)
    entry.connect("paste-clipboard", paste)
    entry.connect("insert-text", insert)
pw.connect("changed", lambda e: log("password", e.get_text()))
b = tv.get_buffer()
b.connect("changed", lambda b: log("textview", b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
widgets = [("entry", entry), ("password", pw), ("textview", tv)]
if focus == "terminal":
    term = Gtk.TextView()
    term.get_accessible().set_role(Atk.Role.TERMINAL)
    box.pack_start(term, True, True, 0)
    tb = term.get_buffer()
    tb.connect("changed", lambda b: log("terminal", b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
    widgets.append(("terminal", term))
for name, widget in widgets:
    widget.connect("focus-in-event", lambda _w, _e, name=name: log("focus", name) and False)
w.connect("key-press-event", lambda _w, ev: log("keypress", ev.keyval) and False)
w.connect("destroy", Gtk.main_quit)
w.show_all()
if focus == "entry":
    entry.grab_focus()
    entry.set_position(5)
else:
    dict(widgets)[focus].grab_focus()
log("ready", "")
Gtk.main()
