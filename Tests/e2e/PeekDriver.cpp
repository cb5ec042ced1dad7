// Drives the capture translation view's Alt peek through the real X11
// input monitor on a private X server with a window manager: Alt pressed by
// XTest reaches the view's window as a key event and the monitor as an
// XInput 2 raw event, in whichever order the two connections deliver them.
// Every hold of Alt alone shows the original; a key typed while Alt is
// down still keeps the peek from starting. Prints one line per check ("ok
// NAME ..." or "FAILED NAME ...") and ends 0 only when every check passed.
// Usage: zephlet_peek_driver
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>

#include "DriverChecks.h"
#include "Platform/Platform.h"
#include "Zephlet/CaptureView/CaptureCanvasView.h"
#include "Zephlet/CaptureView/CaptureTranslationView.h"

using namespace Platform;

namespace {

using DriverChecks::check;
using DriverChecks::waitFor;

constexpr xcb_keysym_t kAltLeft = 0xffe9, kLetterA = 0x61;
// How many holds in a row: the fault this guards against let about one
// hold in three through.
constexpr int kHolds = 10;

xcb_keycode_t keyOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    if (!map) return 0;
    xcb_keycode_t found = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    for (int k = 0; k <= setup->max_keycode - setup->min_keycode && !found; ++k)
        if (syms[k * map->keysyms_per_keycode] == keysym) found = xcb_keycode_t(setup->min_keycode + k);
    std::free(map);
    return found;
}

void key(xcb_connection_t* c, xcb_keysym_t keysym, bool press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyOf(c, keysym), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("not on X11\n");
        return 77;
    }
    Services::install(makeDefaultServices());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);

    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QWidget window;
    window.setWindowTitle(QStringLiteral("peek"));
    auto* view = new CaptureTranslationView(CaptureImage{page, 1, std::nullopt}, &window);
    view->readOverride = [](QImage, double, CancelToken) -> Task<QList<Segment>> { co_return QList<Segment>{}; };
    // Long enough that a typed key's raw event lands before the peek
    // decides, however loaded the machine.
    view->peek().hold = 0.6;
    window.resize(view->size());
    window.show();
    window.activateWindow();
    check(waitFor([&] { return QApplication::activeWindow() == &window; }, 10), "window.focused");

    // Alt held alone: the peek starts, and ends at the release.
    int peeked = 0;
    for (int i = 0; i < kHolds; ++i) {
        key(c, kAltLeft, true);
        const bool started = waitFor([&] { return view->peek().peeking(); }, 5);
        const bool shown = started && view->canvas()->peeking();
        key(c, kAltLeft, false);
        const bool ended = waitFor([&] { return !view->peek().peeking(); }, 5);
        if (started && shown && ended) ++peeked;
        waitFor([] { return false; }, 0.2);
    }
    check(peeked == kHolds, "peek.everyHold", QStringLiteral("%1 of %2").arg(peeked).arg(kHolds));

    // A key typed while Alt is down is a shortcut, not a peek.
    key(c, kAltLeft, true);
    waitFor([] { return false; }, 0.05);
    key(c, kLetterA, true);
    key(c, kLetterA, false);
    const bool started = waitFor([&] { return view->peek().peeking(); }, 1.5);
    key(c, kAltLeft, false);
    check(!started, "peek.typingInterrupts");

    xcb_disconnect(c);
    Platform::Services::shared().endBackgroundWork();
    return DriverChecks::finish();
}
