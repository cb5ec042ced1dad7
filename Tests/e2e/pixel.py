#!/usr/bin/python3
# Prints the colour of the screen at X Y as "R G B" (the root window's
# pixels, as the X server shows them).
import sys
import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk

x, y = int(sys.argv[1]), int(sys.argv[2])
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
data = pixbuf.get_pixels()
print(data[0], data[1], data[2])
