#!/usr/bin/python3
# A stand-in for a chat application on X11, for the paste box's end-to-end
# tests. Its WM_CLASS class is the built-in profile's identifier; it draws a
# message list and, 10 pixels above its bottom, the bordered input box in
# that profile's exact colours and insets, the typed or pasted text in the
# text colour (as solid blocks, so no font decides the pixels) and a steady
# caret. Its input is a drawing area: the accessibility layer sees no text
# field there. It logs, with CLOCK_MONOTONIC time stamps:
#   box X Y W H        the input box's outer rectangle in root pixels
#   sent TEXT          Return sent TEXT (and the box was cleared)
#   text TEXT          the input now holds TEXT (after each key or paste)
#   paste              Ctrl+V arrived (before the clipboard is read)
#   ready              once, with the first box line
# --dark asks GTK for its dark variant (so _GTK_THEME_VARIANT is "dark");
# --draft TEXT starts with a draft; --ignore-paste and --keep-on-return are
# the failure cases; --size WxH sets the window's size (600x400 unless
# given); --undecorated asks for no frame, so that at GDK_SCALE 2 the
# window starts on a whole point and the logged box (GTK's points) is exact.
# --draw-scale N draws everything N times as large in device pixels, as a
# chat application that scales its own drawing on a HiDPI desktop does (the
# sizes, the box line and --size are then in its points, N pixels each).
# Unlike GDK_SCALE this keeps what the accessibility layer reports in
# pixels, as the X server has them: GTK 3 at GDK_SCALE reports its own
# points there, which a reader of the desktop learns only by comparing the
# window it reports with the X server's.
import sys
import time
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk

IDENTIFIER = "com.tencent.xinWeChat"
dark = "--dark" in sys.argv
draft = sys.argv[sys.argv.index("--draft") + 1] if "--draft" in sys.argv else ""
ignore_paste = "--ignore-paste" in sys.argv
keep_on_return = "--keep-on-return" in sys.argv
size = sys.argv[sys.argv.index("--size") + 1] if "--size" in sys.argv else "600x400"
width, height = (int(n) for n in size.split("x"))
SCALE = int(sys.argv[sys.argv.index("--draw-scale") + 1]) if "--draw-scale" in sys.argv else 1

# The profile's colours and insets (top, left, bottom, right).
if dark:
    BACKGROUND, BORDER, TEXT, CARET = (30, 30, 31), (52, 52, 53), (224, 224, 228), (99, 156, 104)
else:
    BACKGROUND, BORDER, TEXT, CARET = (250, 250, 250), (224, 224, 224), (25, 25, 26), (119, 187, 125)
INSETS = (11, 14.8, 39, 14)
WINDOW = (40, 40, 44) if dark else (235, 235, 235)
MESSAGES = (120, 120, 125)
BOX_HEIGHT, MARGIN = 120, 10
GLYPH_W, GLYPH_H, ADVANCE, LINE = 6, 12, 8, 20


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text}", flush=True)


def rgb(cr, c):
    cr.set_source_rgb(c[0] / 255, c[1] / 255, c[2] / 255)


Gdk.set_program_class(IDENTIFIER)
GLib.set_prgname(IDENTIFIER)
Gtk.Settings.get_default().set_property("gtk-application-prefer-dark-theme", dark)
state = {"text": draft, "ready": False}

w = Gtk.Window(title="chat-standin")
w.set_default_size(width * SCALE, height * SCALE)
w.set_decorated("--undecorated" not in sys.argv)
w.move(100, 100)
area = Gtk.DrawingArea()
area.set_can_focus(True)
w.add(area)


def box_rect(width, height):
    return (MARGIN, height - MARGIN - BOX_HEIGHT, width - 2 * MARGIN, BOX_HEIGHT)


def points(n):
    return f"{n / SCALE:g}"


def draw(widget, cr):
    cr.scale(SCALE, SCALE)
    width, height = widget.get_allocated_width() / SCALE, widget.get_allocated_height() / SCALE
    rgb(cr, WINDOW)
    cr.paint()
    for i in range(3):
        rgb(cr, MESSAGES)
        cr.rectangle(20, 20 + i * 30, 120 + i * 40, 12)
        cr.fill()
    x, y, bw, bh = box_rect(width, height)
    rgb(cr, BORDER)
    cr.rectangle(x, y, bw, bh)
    cr.fill()
    rgb(cr, BACKGROUND)
    cr.rectangle(x + 1, y + 1, bw - 2, bh - 2)
    cr.fill()
    left, top = x + INSETS[1], y + INSETS[0]
    right = x + bw - INSETS[3]
    px, py = left, top
    rgb(cr, TEXT)
    for ch in state["text"]:
        if ch == "\n" or px + GLYPH_W > right:
            px, py = left, py + LINE
        if ch == "\n":
            continue
        if not ch.isspace():
            cr.rectangle(int(px), int(py) + 4, GLYPH_W, GLYPH_H)
            cr.fill()
        px += ADVANCE
    rgb(cr, CARET)
    cr.rectangle(int(px), int(py), 2, LINE - 2)
    cr.fill()
    return False


def log_box(*_):
    win = area.get_window()
    if win is None:
        return False
    ox, oy = win.get_origin()[1:]
    x, y, bw, bh = box_rect(area.get_allocated_width() / SCALE, area.get_allocated_height() / SCALE)
    log("box", f"{points(ox + x * SCALE)} {points(oy + y * SCALE)} {points(bw * SCALE)} {points(bh * SCALE)}")
    state["logged"] = (ox + x * SCALE, oy + y * SCALE, bw, bh)
    if not state["ready"]:
        state["ready"] = True
        log("ready", "")
    return False


def log_moved():
    # A window the manager places without a frame gets no configure event
    # for the move: its box is looked at now and then, and logged when it
    # moved.
    win = area.get_window()
    if win is not None:
        ox, oy = win.get_origin()[1:]
        x, y, bw, bh = box_rect(area.get_allocated_width() / SCALE, area.get_allocated_height() / SCALE)
        now = (ox + x * SCALE, oy + y * SCALE, bw, bh)
        if state.get("logged") != now:
            log_box()
    return True


def key(_w, ev):
    ctrl = ev.state & Gdk.ModifierType.CONTROL_MASK
    if ctrl and ev.keyval in (Gdk.KEY_v, Gdk.KEY_V):
        log("paste", "")
        if not ignore_paste:
            text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
            if text:
                state["text"] += text
                log("text", state["text"])
        area.queue_draw()
        return True
    if ev.keyval in (Gdk.KEY_Return, Gdk.KEY_KP_Enter) and not ev.state & Gdk.ModifierType.SHIFT_MASK:
        if state["text"]:
            log("sent", state["text"])
            if not keep_on_return:
                state["text"] = ""
                log("text", "")
        area.queue_draw()
        return True
    if ev.keyval == Gdk.KEY_BackSpace:
        state["text"] = state["text"][:-1]
    elif not ctrl:
        ch = Gdk.keyval_to_unicode(ev.keyval)
        if ch >= 0x20 and ch != 0x7F:
            state["text"] += chr(ch)
    log("text", state["text"])
    area.queue_draw()
    return True


area.connect("draw", draw)
w.connect("key-press-event", key)
w.connect("configure-event", lambda *_: GLib.idle_add(log_box) and False)
GLib.timeout_add(100, log_moved)
w.connect("destroy", Gtk.main_quit)
w.show_all()
area.grab_focus()
Gtk.main()
