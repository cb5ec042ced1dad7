#!/usr/bin/python3
# A small GTK 3 program for the end-to-end tests of the typing side: a
# one-line entry, a password entry and a text view. It logs every text
# change, key press and focus change with CLOCK_MONOTONIC time stamps, so a
# test can tell what landed, where and when.
import time
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk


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
pw.connect("changed", lambda e: log("password", e.get_text()))
b = tv.get_buffer()
b.connect("changed", lambda b: log("textview", b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
for name, widget in (("entry", entry), ("password", pw), ("textview", tv)):
    widget.connect("focus-in-event", lambda _w, _e, name=name: log("focus", name) and False)
w.connect("key-press-event", lambda _w, ev: log("keypress", ev.keyval) and False)
w.connect("destroy", Gtk.main_quit)
w.show_all()
entry.grab_focus()
entry.set_position(5)
log("ready", "")
Gtk.main()
