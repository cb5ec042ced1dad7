#!/usr/bin/python3
# A GTK 3 chat window (titled "chat-target" unless told) for the watch's end-to-end tests:
# a list of messages in a 20-px font, black on white, above an input row
# whose caret does not blink (so a still window draws nothing). Each
# SIGUSR1 posts the next English message of the list below at the bottom of
# the list (scrolled into view); SIGUSR2 scrolls the list up by 40 px.
# Logs, with CLOCK_MONOTONIC time stamps:
#   ready ''            the window is drawn
#   message N TEXT      message N (from 1) is on screen
#   scrolled Y          the list's scroll position after a SIGUSR2
#   resized N           the N-th self-resize (with --resize-every)
# Options:
#   --title T           the window's title (chat-target unless given)
#   --size WxH          the window's size (640x480 unless given)
#   --at X,Y            where it is put (100,100 unless given)
#   --opening N         starts with N messages (2 unless given; more than
#                       the list shows starts it scrolled to the bottom)
#   --redraw-every MS   draws the window again every MS ms without changing
#                       a pixel (as a toolkit's animation that shows nothing new)
#   --resize-every MS   resizes itself every MS ms, 40 px wider and taller
#                       every other time
import argparse
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk

MESSAGES = [
    "The house is very big.",
    "My brother has a red car.",
    "We eat bread every day.",
    "The cat sleeps on the table.",
    "She reads a good book.",
    "The children play in the garden.",
    "I drink water in the morning.",
    "The city has many old streets.",
]
OPENING = [
    "Hello, welcome to the group.",
    "The weather is good today.",
]
# Further opening messages (--opening), none of them posted later: a posted
# message must not be found already translated on the screen.
EARLIER = [
    "The dog runs in the park.",
    "Our teacher speaks slowly.",
    "The train leaves at noon.",
    "He writes a long letter.",
    "They sing a happy song.",
    "I see a small bird.",
    "The milk is cold.",
    "My friend lives near the river.",
    "The shop sells fresh fish.",
    "We visit our grandmother.",
    "The lamp is on the desk.",
    "Your coat is too short.",
]


parser = argparse.ArgumentParser()
parser.add_argument("--title", default="chat-target")
parser.add_argument("--size", default="640x480")
parser.add_argument("--at", default="100,100")
parser.add_argument("--opening", type=int, default=2)
parser.add_argument("--redraw-every", type=int, default=0)
parser.add_argument("--resize-every", type=int, default=0)
options = parser.parse_args()
width, height = (int(v) for v in options.size.split("x"))


def log(tag, text):
    print(f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f} {tag} {text}", flush=True)


settings = Gtk.Settings.get_default()
settings.set_property("gtk-cursor-blink", False)
settings.set_property("gtk-enable-animations", False)
css = Gtk.CssProvider()
css.load_from_data(b"window, list, row, label, scrolledwindow, viewport { background-color: #ffffff; color: #000000; }"
                   b" label.message { font-size: 20px; padding: 6px 12px; } entry { font-size: 14px; }")
Gtk.StyleContext.add_provider_for_screen(Gtk.Window().get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

w = Gtk.Window(title=options.title)
w.set_default_size(width, height)
w.move(*(int(v) for v in options.at.split(",")))
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=0)
w.add(box)
scroller = Gtk.ScrolledWindow()
scroller.set_policy(Gtk.PolicyType.NEVER, Gtk.PolicyType.AUTOMATIC)
# Overlay scroll bars fade in and out on their own: keep them still.
scroller.set_overlay_scrolling(False)
box.pack_start(scroller, True, True, 0)
messages = Gtk.ListBox()
messages.set_selection_mode(Gtk.SelectionMode.NONE)
scroller.add(messages)
entry = Gtk.Entry()
box.pack_start(entry, False, False, 0)
state = {"next": 0, "pending": None}


def add(text):
    label = Gtk.Label(label=text)
    label.set_xalign(0)
    label.get_style_context().add_class("message")
    messages.add(label)
    label.show()


def to_bottom():
    adjustment = scroller.get_vadjustment()
    adjustment.set_value(adjustment.get_upper() - adjustment.get_page_size())
    return False


def drawn(*_):
    # Logged once the frame with the new message has been painted.
    if state["pending"] is not None:
        number, text = state["pending"]
        state["pending"] = None
        log("message", f"{number} {text}")
    return False


def post():
    index = state["next"] % len(MESSAGES)
    state["next"] += 1
    add(MESSAGES[index])
    GLib.idle_add(to_bottom)
    state["pending"] = (state["next"], MESSAGES[index])
    w.queue_draw()
    return False


def scroll_up():
    adjustment = scroller.get_vadjustment()
    adjustment.set_value(max(0, adjustment.get_value() - 40))
    log("scrolled", f"{adjustment.get_value():.0f}")
    return False


for i in range(options.opening):
    add((EARLIER + OPENING)[i % (len(OPENING) + len(EARLIER))] if options.opening > len(OPENING) else OPENING[i])


def redraw():
    w.queue_draw()
    return True


def resize():
    state["resizes"] += 1
    grow = 40 if state["resizes"] % 2 else 0
    w.resize(width + grow, height + grow)
    log("resized", str(state["resizes"]))
    return True


if options.redraw_every:
    GLib.timeout_add(options.redraw_every, redraw)
if options.resize_every:
    state["resizes"] = 0
    GLib.timeout_add(options.resize_every, resize)
w.connect("destroy", Gtk.main_quit)
w.connect_after("draw", drawn)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: post() or True)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, lambda: scroll_up() or True)
w.show_all()
entry.grab_focus()
if options.opening > len(OPENING):
    GLib.idle_add(to_bottom)
GLib.timeout_add(300, lambda: log("ready", "''") and False)
Gtk.main()
sys.exit(0)
