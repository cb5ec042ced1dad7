#!/usr/bin/python3
# Holds the pointer grab, as an open menu of another application does: a
# small GTK window that grabs the pointer once it is mapped and keeps it
# until it is killed. Logs "grabbed STATUS" (GDK_GRAB_SUCCESS when held),
# time-stamped as gtk_target.py logs.
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text}", flush=True)


def grab(window):
    seat = Gdk.Display.get_default().get_default_seat()
    status = seat.grab(window.get_window(), Gdk.SeatCapabilities.POINTER, True, None, None, None, None)
    log("grabbed", status.value_name)
    return False


w = Gtk.Window(title="pointer-grab")
w.set_default_size(120, 60)
w.move(900, 600)
w.connect("map-event", lambda *_: GLib.timeout_add(100, grab, w) and False)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
