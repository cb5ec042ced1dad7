// Drives the real X11 window list, its notices, the pointer monitor, the
// window tracker and the cover watcher against windows of another process
// under a window manager: the kinds, opacity, decorations and order of
// windows of every type; stacking notices; a drag by the title bar (moves,
// then one end), the wheel and the held button; covers over half and all
// of the watched window; another desktop and minimising (hidden) and
// destroying (gone). Prints
// one line per check ("ok NAME ..." or "FAILED NAME ...") and figures;
// ends 0 only when every check passed.
// Usage: zephlet_window_events_driver
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "DriverChecks.h"
#include "Platform/Platform.h"
#include "Zephlet/Watch/CoverWatcher.h"
#include "Zephlet/Watch/PollingWindowTracker.h"

using namespace Platform;

namespace {

using DriverChecks::check;
using DriverChecks::figure;
using DriverChecks::now;
using DriverChecks::waitFor;

// Returns 0, which is no atom, when the server gives no reply; a name the server does not know yet
// is created.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

// The windows of the other process, by role.
enum Role { watched, dialog, utility, dock, notification, above, faint, cover, roles };
const char* const kNames[roles] = {"watched", "dialog", "utility", "dock", "notification", "above", "faint", "cover"};

// The parent's hold on the child process: its pid, the write end of the command pipe and the
// window numbers indexed by Role. A pid of 0 means the start failed, and main then ends early.
struct Other {
    pid_t pid = 0;
    int commands = -1;
    xcb_window_t windows[roles] = {};
};

// Makes the windows (the watched one first, so the others lie above it),
// reports their numbers, then follows one-byte commands:
//   'r' raises the dialog, 'c' maps the cover over the watched window's
//   right half, 'C' moves it over seven tenths of it (a window of the
//   watched application over nearly all of it is that application's own
//   content, never a cover), 'x' unmaps it, 'm' asks the
//   window manager to minimise the watched window, 's' switches to the
//   second desktop and 'S' back to the first, 'd' destroys the watched one.
Other startOther() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    // The child runs on from here without exec, as a copy of a process that already has a Qt
    // application. It therefore uses only plain xcb and system calls and leaves through _exit.
    const pid_t child = fork();
    if (child != 0) {
        close(toChild[0]);
        // The parent must drop its copy of the child's write end, or the read below would never
        // see the end of the pipe if the child died. A failed fork (-1) also comes through here:
        // the read gets 0 bytes and pid becomes 0.
        close(fromChild[1]);
        Other other{child, toChild[1], {}};
        // Blocks until the child has sent its map requests. The child writes the eight numbers in
        // one small write, so they arrive whole or not at all.
        if (read(fromChild[0], other.windows, sizeof other.windows) != sizeof other.windows) other.pid = 0;
        close(fromChild[0]);
        return other;
    }
    // With this copy left open the command loop would never read end of file, and the parent's
    // waitpid at the end would hang.
    close(toChild[1]);
    close(fromChild[0]);
    // A connection of its own: one inherited over fork would be shared with the parent and mix up
    // both sides' requests.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE"), stateAtom = atom(c, "_NET_WM_STATE");
    // Creates a window but leaves it unmapped, so that its hints, type, state and opacity are all
    // in place when the window manager first looks at it. A null type or an empty opacity leaves
    // that property unset.
    auto make = [&](int x, int y, int w, int h, std::uint32_t colour, const char* type, bool keptAbove,
                    std::optional<std::uint32_t> opacity, const char* title) {
        const xcb_window_t id = xcb_generate_id(c);
        const std::uint32_t values[] = {colour};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), int16_t(y), uint16_t(w),
                          uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // Placed where asked (a program's position), not where the window
        // manager would choose.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 4; // user position, program position
        hints[1] = std::uint32_t(x);
        hints[2] = std::uint32_t(y);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(strlen(title)), title);
        if (type) {
            const xcb_atom_t t = atom(c, type);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, typeAtom, XCB_ATOM_ATOM, 32, 1, &t);
        }
        if (keptAbove) {
            const xcb_atom_t s = atom(c, "_NET_WM_STATE_ABOVE");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, 1, &s);
        }
        if (opacity)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL,
                                32, 1, &*opacity);
        return id;
    };
    xcb_window_t w[roles] = {};
    // kinds() checks this size of 500 by 350, and the arithmetic of the cover commands relies on
    // the width.
    w[watched] = make(200, 200, 500, 350, 0x3060c0, nullptr, false, std::nullopt, "events-watched");
    w[dialog] = make(900, 100, 250, 180, 0x808080, "_NET_WM_WINDOW_TYPE_DIALOG", false, std::nullopt, "dialog");
    w[utility] = make(900, 350, 250, 180, 0x808080, "_NET_WM_WINDOW_TYPE_UTILITY", false, std::nullopt, "utility");
    w[dock] = make(0, 760, 1280, 40, 0x202020, "_NET_WM_WINDOW_TYPE_DOCK", false, std::nullopt, "dock");
    w[notification] = make(1000, 600, 250, 80, 0xffffff, "_NET_WM_WINDOW_TYPE_NOTIFICATION", false, std::nullopt, "note");
    w[above] = make(900, 560, 250, 180, 0x808080, nullptr, true, std::nullopt, "above");
    // The opacity property runs from 0 to 0xffffffff, so 0x7fffffff is very nearly one half, the
    // alpha that kinds() expects.
    w[faint] = make(20, 20, 150, 150, 0x808080, nullptr, false, 0x7fffffffu, "faint");
    // The cover is created here but not mapped with the others, so the watched window starts
    // uncovered.
    w[cover] = make(0, 0, 400, 420, 0xc0c0c0, nullptr, false, std::nullopt, "cover");
    for (int r = 0; r < roles; ++r)
        if (r != cover) {
            xcb_map_window(c, w[r]);
            xcb_flush(c);
            // The flush sends each map request by itself and the pause gives the window manager
            // time to handle it before the next.
            usleep(50000); // mapped in this order, stacked in this order
        }
    // If the numbers cannot be sent, leaving closes the pipe, and the parent's short read reports
    // the failure.
    if (write(fromChild[1], w, sizeof w) != sizeof w) _exit(1);
    char command = 0;
    // Sleeps until a command arrives; read returns 0 once the parent has closed its end, and that
    // ends the process.
    while (read(toChild[0], &command, 1) == 1) {
        // The window's place on the root is asked for again at each command, since the window
        // manager may have put it inside a frame or moved it. The translation gives the corner of
        // the window itself, without decorations.
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w[watched], screen->root, 0, 0), nullptr);
        const int x = at ? at->dst_x : 0, y = at ? at->dst_y : 0;
        free(at);
        if (command == 'r') {
            const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, w[dialog], XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        } else if (command == 'c' || command == 'C') {
            // With the watched window 500 wide, 'c' starts at 250 and hides 250 of 500, one half;
            // 'C' starts at 150 and hides 350 of 500, seven tenths. Starting 20 above and being
            // 420 high, the cover spans all 350 pixels of height.
            const std::uint32_t place[] = {std::uint32_t(command == 'c' ? x + 250 : x + 150), std::uint32_t(y - 20),
                                           std::uint32_t(command == 'c' ? 400 : 600), 420};
            xcb_configure_window(c, w[cover],
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 place);
            xcb_map_window(c, w[cover]);
        } else if (command == 'x') {
            xcb_unmap_window(c, w[cover]);
        } else if (command == 'm') {
            // Minimising and switching desktops are the window manager's work, so they are
            // requests sent to the root with the substructure masks, which is where a window
            // manager listens.
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = w[watched];
            e.type = atom(c, "WM_CHANGE_STATE");
            e.data.data32[0] = 3; // IconicState
            xcb_send_event(c, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&e));
        } else if (command == 's' || command == 'S') {
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = screen->root;
            e.type = atom(c, "_NET_CURRENT_DESKTOP");
            // Desktops count from 0, so 1 is the second one.
            e.data.data32[0] = command == 's' ? 1 : 0;
            xcb_send_event(c, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&e));
        } else if (command == 'd') {
            xcb_destroy_window(c, w[watched]);
        }
        xcb_flush(c);
    }
    // Skips the exit handlers and static destructors copied from the parent, which would otherwise
    // run on Qt state belonging to the other process.
    _exit(0);
}

// Returns as soon as the byte is in the pipe, before the child has acted on it, so callers have to
// wait for the effect. A failed write is recorded as a failed check.
void send(const Other& other, char command) {
    if (write(other.commands, &command, 1) != 1) check(false, "command", QString(QLatin1Char(command)));
}

// Takes a new listing on each call, so the answer is the state at that moment. Empty means the
// window is not among those on screen, which does not prove that it is destroyed.
std::optional<WindowInfo> listed(quint32 number) {
    for (const WindowInfo& w : windowList().onScreenWindows())
        if (w.number == number) return w;
    return std::nullopt;
}

// The detail text of a check. A window that is not listed is written out as such, so callers can
// pass on a failed lookup unchecked.
QString describe(const std::optional<WindowInfo>& w) {
    if (!w) return QStringLiteral("not listed");
    return QStringLiteral("layer %1 part %2 alpha %3 frame %4,%5 %6x%7 outer %8x%9")
        .arg(w->layer)
        .arg(w->desktopPart)
        .arg(w->alpha, 0, 'f', 2)
        .arg(w->frame.x())
        .arg(w->frame.y())
        .arg(w->frame.width())
        .arg(w->frame.height())
        .arg(w->outerFrame.width())
        .arg(w->outerFrame.height());
}

// Must run before the other groups: it relies on the sizes and the stacking order the child set
// up, and stacking() changes that order.
void kinds(const Other& other) {
    const auto w = [&](Role r) { return listed(other.windows[r]); };
    const auto watchedInfo = w(watched);
    // The frame is the window's own area without decorations, so it must equal the size the child
    // asked for.
    check(watchedInfo && watchedInfo->layer == 0 && !watchedInfo->desktopPart &&
              watchedInfo->frame.size() == QSizeF(500, 350),
          "kinds.normal", describe(watchedInfo));
    // Strictly taller, because a title bar has to add height; without decorations the two frames
    // would be equal and this check would fail.
    check(watchedInfo && watchedInfo->outerFrame.contains(watchedInfo->frame) &&
              watchedInfo->outerFrame.height() > watchedInfo->frame.height(),
          "kinds.decorations", describe(watchedInfo));
    check(w(dialog) && w(dialog)->layer == 0 && !w(dialog)->desktopPart, "kinds.dialog", describe(w(dialog)));
    // A utility window is expected in the same layer, 3, as a window kept above by its state,
    // while the dialog stays in layer 0 with normal windows.
    check(w(utility) && w(utility)->layer == 3 && !w(utility)->desktopPart, "kinds.utility", describe(w(utility)));
    check(w(above) && w(above)->layer == 3, "kinds.above", describe(w(above)));
    check(w(dock) && w(dock)->desktopPart, "kinds.dock", describe(w(dock)));
    check(w(notification) && w(notification)->desktopPart, "kinds.notification", describe(w(notification)));
    check(w(faint) && std::abs(w(faint)->alpha - 0.5) < 0.01, "kinds.opacity", describe(w(faint)));
    // Front to back: the faint window (mapped last) before the watched one.
    const QList<WindowInfo> all = windowList().onScreenWindows();
    // -1 stands for not found. Asking for faintAt >= 0 and watchedAt > faintAt thus also proves
    // that both windows were in the list.
    qsizetype faintAt = -1, watchedAt = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].number == other.windows[faint]) faintAt = i;
        if (all[i].number == other.windows[watched]) watchedAt = i;
    }
    check(faintAt >= 0 && watchedAt > faintAt, "kinds.order",
          QStringLiteral("faint %1 watched %2").arg(faintAt).arg(watchedAt));
}

// Raises the dialog once and counts the notices. The dialog then stays on top of the others, away
// from the watched window.
void stacking(const Other& other) {
    int heard = 0;
    Subscription s = windowList().onStackChanged([&heard] { ++heard; });
    check(s.isActive(), "stack.subscribed");
    const double sent = now();
    send(other, 'r');
    check(waitFor([&] { return heard > 0; }, 3), "stack.raiseHeard");
    figure("stack.raiseToNotice", now() - sent);
    // A condition that is never true turns waitFor into a plain pause. Here it leaves time for
    // further notices, so that the count below covers the whole burst and not just the first one.
    waitFor([] { return false; }, 0.3);
    // One raise may cause several X events; up to three notices for it are accepted.
    check(heard <= 3, "stack.coalesced", QString::number(heard));
}

// An X pixel point of the pointer.
void pointerTo(xcb_connection_t* c, int x, int y) {
    // Detail 0 makes the coordinates absolute, so a position does not depend on where the pointer
    // was before.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, int16_t(x), int16_t(y), 0);
    xcb_flush(c);
}
// Press and release are separate calls so that a drag can hold the button across many moves.
void button(xcb_connection_t* c, std::uint8_t b, bool press) {
    xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// X pixels of a program rectangle (scale 1 under Xvfb).
QRect xRect(const QRectF& r) { return Coordinates::toQt(r); }

// Follows one tracker through the watched window's whole life: wheel, drag, other desktop,
// minimised, destroyed. The steps build on each other, and since the window is gone at the end, no
// group that needs it can run afterwards.
void dragAndWheel(xcb_connection_t* c, const Other& other) {
    const auto info = listed(other.windows[watched]);
    if (!info) return check(false, "drag.listed");
    PollingWindowTracker tracker;
    QList<QRectF> moves, ends;
    bool hidden = false, gone = false;
    // The callbacks are set before start(), so a report made early on is not lost.
    tracker.onMoved() = [&](const QRectF& f) { moves.append(f); };
    tracker.onMoveEnded() = [&](const QRectF& f) { ends.append(f); };
    tracker.onHidden() = [&] { hidden = true; };
    tracker.onGone() = [&] { gone = true; };
    WatchedWindow window;
    window.windowID = other.windows[watched];
    window.pid = info->ownerPid;
    window.frame = info->frame;
    tracker.start(window);
    // X11's events tell of every move: a still window is not looked at,
    // and everything below must be seen through the events.
    check(windowList().noticesComplete() && tracker.isTracking() && tracker.interval() == 0, "tracker.eventsOnly",
          QString::number(tracker.interval()));

    int wheels = 0;
    QPointF wheelAt;
    Subscription wheel = screens().onScrollWheel([&](QPointF at) {
        ++wheels;
        wheelAt = at;
    });
    const QRect client = xRect(info->frame), outer = xRect(info->outerFrame);
    // The pointer goes to the middle of the window first, because the wheel check compares the
    // reported place with that point.
    pointerTo(c, client.center().x(), client.center().y());
    waitFor([] { return false; }, 0.2);
    // X has no wheel events of its own here: a notch is a press and release of button 4.
    button(c, 4, true);
    button(c, 4, false);
    check(waitFor([&] { return wheels > 0; }, 2) &&
              Coordinates::toQt(wheelAt, screens().mainQtGeometry()).toPoint() == client.center(),
          "wheel.heard", QStringLiteral("%1 at %2,%3").arg(wheels).arg(wheelAt.x()).arg(wheelAt.y()));

    // By the title bar, 150 pixels right and 60 down in 15 steps.
    const int grabX = client.x() + 100, grabY = outer.y() + (client.y() - outer.y()) / 2;
    pointerTo(c, grabX, grabY);
    waitFor([] { return false; }, 0.1);
    QList<QPointF> presses;
    Subscription press = screens().onLeftMouseDown([&](QPointF at) { presses.append(at); });
    button(c, 1, true);
    check(waitFor([] { return screens().leftButtonHeld(); }, 1), "drag.leftButtonHeld");
    // The press itself is told once, where it happened (the bar's focus
    // watcher and the cover watcher act on it).
    const bool pressHeard = waitFor([&] { return !presses.isEmpty(); }, 1);
    check(pressHeard && presses.size() == 1 &&
              Coordinates::toQt(presses[0], screens().mainQtGeometry()).toPoint() == QPoint(grabX, grabY),
          "drag.leftPressHeard",
          presses.isEmpty()
              ? QString()
              : QStringLiteral("%1 at %2,%3").arg(presses.size()).arg(presses[0].x()).arg(presses[0].y()));
    // The clock starts after the press checks, whose waits would otherwise count as part of the
    // drag.
    const double start = now();
    for (int i = 1; i <= 15; ++i) {
        // Each step is measured from the grab point, so the last one lands exactly 150 right and
        // 60 down.
        pointerTo(c, grabX + 10 * i, grabY + 4 * i);
        waitFor([] { return false; }, 1.0 / 30);
    }
    button(c, 1, false);
    check(waitFor([&] { return !ends.isEmpty(); }, 3), "drag.moveEnded",
          QStringLiteral("%1 moves %2 ends").arg(moves.size()).arg(ends.size()));
    // The 15 steps pause for 15/30 = 0.5 s in all, and this is taken off: 0.62 s since the start
    // would give 0.12 s. Any extra time spent in the steps stays in the figure.
    figure("drag.releaseToEnd", now() - start - 15.0 / 30);
    // Gives a second, unwanted end the time to arrive before the ends are counted.
    waitFor([] { return false; }, 0.6);
    // Fewer reports than the 15 steps are fine, as moves may be merged; two show that the drag was
    // followed while it went on.
    check(moves.size() >= 2, "drag.movesFollowed", QString::number(moves.size()));
    // The program's y axis points up, so 60 pixels down the screen is a change of -60.
    check(ends.size() == 1 && !ends.isEmpty() && ends.last().topLeft() - info->frame.topLeft() == QPointF(150, -60),
          "drag.oneEndAtTheNewPlace",
          ends.isEmpty() ? QString() : QStringLiteral("%1,%2").arg(ends.last().x()).arg(ends.last().y()));
    check(!screens().leftButtonHeld(), "drag.released");

    // On another desktop: hidden; back on its own: at its place again.
    send(other, 's');
    check(waitFor([&] { return hidden; }, 3), "tracker.otherDesktopIsHidden");
    const auto away = windowList().presence(other.windows[watched]);
    // An answer with exists set but no frame means the window is alive but not shown, unlike a
    // destroyed one, where exists is false.
    check(away && away->exists && !away->frame, "presence.otherDesktop");
    const qsizetype endsBefore = ends.size();
    send(other, 'S');
    // The return is reported as one more move end, with the same frame as the last one before. The
    // test of endsBefore keeps the index from going below 0.
    check(waitFor([&] { return ends.size() > endsBefore; }, 3) && endsBefore > 0 && ends.last() == ends[endsBefore - 1],
          "tracker.backOnItsDesktop");
    // Still true from the desktop switch; left so, the check on minimising would pass at once
    // without any new report.
    hidden = false;

    // Minimised: hidden; destroyed: gone.
    send(other, 'm');
    check(waitFor([&] { return hidden; }, 3), "tracker.minimisedIsHidden");
    const auto minimised = windowList().presence(other.windows[watched]);
    check(minimised && minimised->exists && !minimised->frame, "presence.minimised");
    send(other, 'd');
    check(waitFor([&] { return gone; }, 3), "tracker.destroyedIsGone");
    const auto destroyed = windowList().presence(other.windows[watched]);
    check(destroyed && !destroyed->exists, "presence.gone");
    // A number that is not expected to belong to a window: no answer at all and an answer saying
    // it does not exist are both accepted.
    check(!windowList().presence(0x7ffff00) || !windowList().presence(0x7ffff00)->exists, "presence.neverWasIsGone");
}

// Takes the watched window through clear, partly, full and back to clear. It has to run before
// dragAndWheel(), which destroys that window.
void covers(const Other& other) {
    const auto info = listed(other.windows[watched]);
    if (!info) return check(false, "cover.listed");
    CoverWatcher watcher;
    QList<WindowCover> reports;
    QList<double> at;
    // The time is noted in the callback itself, so the figures do not include how long waitFor
    // takes to notice the report.
    watcher.onChange() = [&](const WindowCover& c) {
        reports.append(c);
        at.append(now());
    };
    WatchedWindow window;
    window.windowID = other.windows[watched];
    window.pid = info->ownerPid;
    window.frame = info->frame;
    watcher.start(window);
    waitFor([] { return false; }, 0.6);
    check(waitFor([&] { return watcher.isWatching() && watcher.interval() == 0; }, 3), "cover.eventsOnly",
          QString::number(watcher.interval()));
    check(watcher.state().kind == WindowCover::Kind::clear, "cover.startsClear",
          QString::number(int(watcher.state().kind)));

    // Looks only at the newest report, so states passed through on the way do no harm. Each step
    // expects a kind different from the one before, so an old report cannot satisfy it.
    auto waitKind = [&](WindowCover::Kind kind) {
        return waitFor([&] { return !reports.isEmpty() && reports.last().kind == kind; }, 3);
    };
    double sent = now();
    send(other, 'c');
    check(waitKind(WindowCover::Kind::partly), "cover.half");
    // Only a report made after the command was sent counts for the figure; an earlier one would
    // give a negative time.
    if (!at.isEmpty() && at.last() >= sent) figure("cover.newToReport", at.last() - sent);
    if (!reports.isEmpty() && reports.last().kind == WindowCover::Kind::partly && !reports.last().rects.isEmpty()) {
        // The cover's title bar reaches down over the watched window: its
        // decorations count.
        const QRectF r = reports.last().rects.first();
        // The rectangle is relative to the watched window. The cover was placed at 250, and 10
        // pixels either way leave room for the border its decorations may add.
        check(r.left() >= 240 && r.left() <= 260 && r.top() == 0, "cover.rectWithDecorations",
              QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    }
    sent = now();
    send(other, 'C');
    check(waitKind(WindowCover::Kind::full), "cover.all");
    if (!at.isEmpty() && at.last() >= sent) figure("cover.movedToAll", at.last() - sent);
    sent = now();
    send(other, 'x');
    check(waitKind(WindowCover::Kind::clear), "cover.away");
    if (!at.isEmpty() && at.last() >= sent) figure("cover.awayToClear", at.last() - sent);
    // Stopped here so that the drag that follows is not reported to this watcher as well.
    watcher.stop();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("not on X11\n");
        return 77;
    }
    Services::install(makeDefaultServices());
    // The child is forked before the connection below is opened, so it does not inherit a copy of
    // it.
    const Other other = startOther();
    check(other.pid > 0 && other.windows[watched] != 0, "other.started");
    if (other.pid <= 0) return DriverChecks::finish();
    // This connection only feeds in pointer and button events through XTest; the windows belong to
    // the child's own connection.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // The child has sent its requests, but the window manager may still be framing and placing the
    // windows.
    waitFor([] { return false; }, 0.5);
    kinds(other);
    stacking(other);
    covers(other);
    dragAndWheel(c, other);
    // Closing the pipe is what ends the child's command loop, so it must come before waitpid,
    // which would otherwise wait forever.
    close(other.commands);
    waitpid(other.pid, nullptr, 0);
    xcb_disconnect(c);
    Platform::Services::shared().endBackgroundWork();
    return DriverChecks::finish();
}
