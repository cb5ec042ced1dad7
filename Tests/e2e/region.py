#!/usr/bin/python3
# region.py X Y W H OUT.png: saves that rectangle of the screen (the root
# window's pixels) as a PNG.
# region.py --same A.png B.png: exits 0 when both images have the same size
# and pixels, else prints where they first differ and exits 1.
import sys
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf


def rgb(pixbuf):
    data = pixbuf.get_pixels()
    n, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    return [[tuple(data[y * stride + x * n: y * stride + x * n + 3]) for x in range(pixbuf.get_width())]
            for y in range(pixbuf.get_height())]


if sys.argv[1] == "--same":
    a = GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])
    b = GdkPixbuf.Pixbuf.new_from_file(sys.argv[3])
    if (a.get_width(), a.get_height()) != (b.get_width(), b.get_height()):
        print("sizes differ:", a.get_width(), a.get_height(), b.get_width(), b.get_height())
        sys.exit(1)
    pa, pb = rgb(a), rgb(b)
    for y in range(len(pa)):
        for x in range(len(pa[y])):
            if pa[y][x] != pb[y][x]:
                print("first difference at", x, y, pa[y][x], pb[y][x])
                sys.exit(1)
    sys.exit(0)
x, y, w, h = (int(v) for v in sys.argv[1:5])
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
pixbuf.savev(sys.argv[5], "png", [], [])
