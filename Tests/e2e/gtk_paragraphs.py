#!/usr/bin/python3
# A GTK 3 window titled "gtk-paragraphs" showing the English paragraphs
# given as arguments, black on white in a large font, at (100, 100) of the
# screen: what the screen-translation tests select and read. Logs "ready"
# once it is drawn, time-stamped as gtk_target.py logs.
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk

css = Gtk.CssProvider()
css.load_from_data(b"window, label { background-color: #ffffff; color: #000000; font-size: 22px; }")
Gtk.StyleContext.add_provider_for_screen(
    Gtk.Window().get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
w = Gtk.Window(title="gtk-paragraphs")
w.set_default_size(700, 300)
w.move(100, 100)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=60)
box.set_border_width(30)
w.add(box)
for text in sys.argv[1:]:
    label = Gtk.Label(label=text)
    label.set_xalign(0)
    box.pack_start(label, False, False, 0)
w.connect("destroy", Gtk.main_quit)
w.show_all()
GLib.timeout_add(300, lambda: print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} ready ''", flush=True) and False)
Gtk.main()
