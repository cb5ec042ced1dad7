// Typing on other keyboard layouts on a real X11 desktop, through the real
// platform services and the key tap, against the GTK target
// (gtk_target.py). Each row switches the layout with setxkbmap (and the
// group with XKB where the server lets XTest type in it), types its text as
// a keyboard would (XTest, the key and the modifiers each character needs
// in that layout), and checks that
// - typed into a window of this program while the tap holds its keys,
//   the text arrives as typed, and the tap read the same characters;
// - typed into the GTK field while the tap swallows every key, then
//   posted again by the program, the field receives the same text.
// Then a held Shift around a re-post, and re-posts into the password
// field just after it takes the focus. Prints "ok NAME ...", "FAILED NAME
// ..." and "figure NAME ms" lines; ends 0 only when every check passed.
// Usage: zephlet_layout_driver TARGET_PID TARGET_LOG
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>
#include "Platform/Linux/XcbXkb.h"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DriverChecks.h"
#include "Platform/Linux/XcbKeyboardMap.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Platform/Platform.h"
#include "Zephlet/Keys/KeyTap.h"

using namespace Platform;
using namespace Platform::Linux;

namespace {

using DriverChecks::check;
using DriverChecks::now;
using DriverChecks::waitFor;

qint32 targetPid = 0;
QString targetLog;


void settle(double seconds) { waitFor([] { return false; }, seconds); }

// The last text the target logged with the tag (the field's first text
// before any change).
QString lastLogged(const QString& tag) {
    QFile f(targetLog);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString last = tag == QLatin1String("entry")      ? QStringLiteral("'hello world'")
                   : tag == QLatin1String("password") ? QStringLiteral("'secret'")
                                                      : QString();
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype a = line.indexOf(QLatin1Char(' '));
        const qsizetype b = a < 0 ? -1 : line.indexOf(QLatin1Char(' '), a + 1);
        if (b >= 0 && line.mid(a + 1, b - a - 1) == tag) last = line.mid(b + 1);
    }
    return last;
}

// The user: a keyboard on an X connection of its own (XTest), which knows
// the layout in force.
class Typist {
public:
    Typist() : m_c(xcb_connect(nullptr, nullptr)) { m_map = std::make_unique<XcbKeyboardMap>(m_c); }
    ~Typist() { xcb_disconnect(m_c); }

    void refresh() { m_map->refresh(); }
    void lockGroup(int group) {
        xcb_xkb_latch_lock_state(m_c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, std::uint8_t(group), 0, 0, 0);
        sync();
    }
    void key(std::uint8_t xKey, bool press) {
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, xKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    // A modifier key of the mask (Shift 1, Mod5 128 for AltGr).
    std::uint8_t modifierKey(std::uint16_t mask) const {
        for (const auto& m : m_map->modifierKeys())
            if (m.mask == mask) return m.keyCode;
        return 0;
    }
    // Types the text in the group; false when a character has no key.
    bool type(const QString& text, int group) {
        const auto keymap = XkbKeymap::fromServer(m_c);
        if (!keymap) return false;
        for (char32_t ch : text.toUcs4()) {
            // The group as a layout switcher leaves it (something on the
            // desktop may have put it back since).
            lockGroup(group);
            const auto stroke = keymap->strokeFor(xkb_utf32_to_keysym(ch), group);
            if (!stroke) return false;
            std::vector<std::uint8_t> held;
            for (int bit = 0; bit < 8; ++bit)
                if (stroke->modifiers & (1u << bit)) held.push_back(modifierKey(std::uint16_t(1u << bit)));
            for (std::uint8_t m : held)
                key(m, true);
            key(stroke->xKey, true);
            key(stroke->xKey, false);
            for (std::uint8_t m : held)
                key(m, false);
            settle(0.02);
        }
        return true;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t* m_c;
    std::unique_ptr<XcbKeyboardMap> m_map;
};

// What the tap saw; while `swallow` is set it keeps every key from the
// application and holds it for posting again.
struct TapLog {
    std::mutex lock;
    QString seen;
    std::vector<KeyEvent> held;
    bool swallow = false;
    bool onKey(const KeyEvent& key) {
        std::lock_guard guard(lock);
        seen += key.characters.toString();
        if (swallow) held.push_back(key);
        return swallow;
    }
    void reset(bool swallowing) {
        std::lock_guard guard(lock);
        seen.clear();
        held.clear();
        swallow = swallowing;
    }
};

void activate(xcb_window_t window) {
    xcb_connection_t* qc = qtXcbConnection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(qc, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    xcb_send_event(qc, 0, rootWindow(qc), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(qc);
}

xcb_window_t targetWindow() {
    for (const WindowInfo& w : windowList().onScreenWindows())
        if (w.ownerPid == targetPid) return xcb_window_t(w.number);
    return 0;
}

bool targetActive() {
    xcb_connection_t* qc = qtXcbConnection();
    return windowPid(qc, activeWindow(qc)) == targetPid;
}

// Posts the held keys again as the program does; the slowest post.
double repostHeld(TapLog& log) {
    std::vector<KeyEvent> keys;
    {
        std::lock_guard guard(log.lock);
        keys.swap(log.held);
        log.swallow = false;
    }
    double slowest = 0;
    for (const KeyEvent& key : keys) {
        const double start = now();
        KeyTap::repostTagged(key);
        slowest = std::max(slowest, now() - start);
    }
    return slowest;
}

struct Row {
    const char* name;
    const char* layouts;
    int group;
    QString text;
};

// Whether keys typed with XTest in a locked second group reach an
// application in that group: on some servers (Xvfb here) XTest's keyboard
// keeps typing the first group whatever group is locked, and nothing typed
// there can tell what a layout switcher does for a real keyboard.
bool serverTypesGroup(Typist& user, TapLog& log, int group, const QString& text) {
    activate(targetWindow());
    if (!waitFor(targetActive, 5)) return false;
    settle(0.4);
    log.reset(false);
    user.type(text.left(1), group);
    settle(0.3);
    // What GTK itself read, whatever the tap read.
    const std::uint32_t wanted = xkb_utf32_to_keysym(text.toUcs4().value(0));
    const bool typed = lastLogged(QStringLiteral("keypress")) == QString::number(wanted);
    // Take the probe out of the field again.
    user.type(QStringLiteral("\b"), 0);
    settle(0.2);
    return typed;
}

void layoutRow(const Row& row, Typist& user, TapLog& log, QWidget& bar, QLineEdit& edit) {
    const QString name = QString::fromLatin1(row.name);
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QString::fromLatin1(row.layouts)});
    check(setxkbmap.waitForFinished(10000) && setxkbmap.exitCode() == 0, name + QStringLiteral(".layout"),
          QString::fromLatin1(row.layouts));
    settle(0.3);
    user.refresh();
    user.lockGroup(row.group);
    settle(0.1);
    if (row.group > 0 && !serverTypesGroup(user, log, row.group, row.text)) {
        std::printf("skipped %s: this X server types XTest keys in the first group whatever group is locked\n",
                    row.name);
        std::fflush(stdout);
        return;
    }

    // Into this program's window, the tap holding its keys and passing them.
    edit.clear();
    bar.show();
    bar.activateWindow();
    edit.setFocus();
    check(waitFor([&] { return bar.isActiveWindow() && activeWindow(qtXcbConnection()) == bar.winId(); }, 5),
          name + QStringLiteral(".barActive"));
    settle(0.3);
    // The user switches to the row's layout here, as with a switcher's key
    // (Qt takes the group from XKB's state notices, and a window mapped under
    // the pointer may have been told the first group since).
    if (row.group > 0) {
        user.lockGroup(0);
        user.lockGroup(row.group);
        settle(0.1);
    }
    log.reset(false);
    check(user.type(row.text, row.group), name + QStringLiteral(".typed"));
    waitFor([&] { return edit.text() == row.text; }, 3);
    // A second group's keys too: the tap sends our own window's keys on
    // with the locked group a replay from its grab would lose.
    check(edit.text() == row.text, name + QStringLiteral(".intoBar"), edit.text());
    {
        std::lock_guard guard(log.lock);
        check(log.seen == row.text, name + QStringLiteral(".tapRead"), log.seen);
    }
    bar.hide();

    // Into the GTK field: swallowed while typed, then posted again.
    activate(targetWindow());
    check(waitFor(targetActive, 5), name + QStringLiteral(".targetActive"));
    settle(0.4); // the tap moves its grab to the target
    const QString before = lastLogged(QStringLiteral("entry"));
    log.reset(true);
    user.type(row.text, row.group);
    settle(0.3);
    check(lastLogged(QStringLiteral("entry")) == before, name + QStringLiteral(".swallowed"));
    const double slowest = repostHeld(log);
    waitFor([&] { return lastLogged(QStringLiteral("entry")).contains(row.text); }, 3);
    const QString after = lastLogged(QStringLiteral("entry"));
    check(after.contains(row.text) && after.size() == before.size() + row.text.size(),
          name + QStringLiteral(".reposted"), after);
    std::printf("figure %s_slowest_repost %.2f ms\n", row.name, slowest * 1000);
    std::fflush(stdout);
}

// A key posted again while the user holds Shift for the next one: the
// Shift let go around the post is pressed again, so 'x' then Shift+'a'
// lands as "xA".
void heldShift(Typist& user, TapLog& log) {
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    settle(0.3);
    user.refresh();
    const QString before = lastLogged(QStringLiteral("entry"));
    log.reset(true);
    user.type(QStringLiteral("x"), 0);
    settle(0.2);
    const std::uint8_t shift = user.modifierKey(1);
    user.key(shift, true);
    settle(0.05);
    repostHeld(log);
    user.type(QStringLiteral("a"), 0); // Shift still down: "A"
    user.key(shift, false);
    waitFor([&] { return lastLogged(QStringLiteral("entry")).size() >= before.size() + 2; }, 3);
    const QString after = lastLogged(QStringLiteral("entry"));
    check(after.contains(QStringLiteral("xA")), "heldShift.keptForTheNextKey", after);
}

// Russian keys (a layout without Latin letters) swallowed just as the
// password field takes the focus, then posted again: the field gets them
// all.
void passwordJustFocused(Typist& user, TapLog& log) {
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("ru")});
    settle(0.3);
    user.refresh();
    activate(targetWindow());
    waitFor(targetActive, 5);
    settle(0.4);
    const QString before = lastLogged(QStringLiteral("password"));
    log.reset(false);
    user.type(QStringLiteral("\t"), 0); // to the password entry
    {
        std::lock_guard guard(log.lock);
        log.swallow = true;
    }
    user.type(QStringLiteral("пароль"), 0);
    settle(0.2);
    repostHeld(log);
    waitFor([&] { return lastLogged(QStringLiteral("password")).size() >= before.size() + 6; }, 3);
    const QString after = lastLogged(QStringLiteral("password"));
    check(after.contains(QStringLiteral("пароль")), "password.justFocused", after);
}

// Characters the layout lacks, typed as on-screen keyboards and auto-type
// tools type them: xdotool binds a spare key code to each character, types
// it and puts the key back at once. With the tap holding every key it can,
// the borrowed keys go to the field untouched and in their turn (the tap
// leaves keys that type nothing ungrabbed), the others to the tap: none is
// lost.
void spareKeyTypist(TapLog& log) {
    // On demand: the tool itself races every client. It puts the key back a
    // few milliseconds after pressing it, and GTK reads the map when it
    // handles the key, so on a loaded machine GTK loses a character now and
    // then with no key tap running at all (2 of 12 runs at a load of 18).
    if (!qEnvironmentVariableIsSet("ZL_E2E_SPARE_KEYS")) {
        std::printf("skipped spareKey: set ZL_E2E_SPARE_KEYS=1 to run it\n");
        std::fflush(stdout);
        return;
    }
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v xdotool")}) != 0) {
        std::printf("skipped spareKey: xdotool is not installed\n");
        std::fflush(stdout);
        return;
    }
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    settle(0.3);
    activate(targetWindow());
    waitFor(targetActive, 5);
    settle(0.4);
    // Back from the password entry the case before left the focus in.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift+Tab")});
    settle(0.3);
    const QString text = QStringLiteral("привет мир");
    for (int run = 0; run < 3; ++run) {
        const QString before = lastLogged(QStringLiteral("entry"));
        log.reset(true);
        const int typed = QProcess::execute(
            QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        settle(0.5);
        QString seen;
        {
            std::lock_guard guard(log.lock);
            seen = log.seen;
            log.held.clear(); // a borrowed key posted again would type nothing: the tool gave it back
            log.swallow = false;
        }
        QString after = lastLogged(QStringLiteral("entry"));
        after = after.mid(1, after.size() - 2);
        const QString was = before.mid(1, before.size() - 2);
        // What reached the field: the field's text less what it held before.
        QString passed = after;
        for (const QChar c : was) {
            const qsizetype at = passed.indexOf(c);
            if (at >= 0) passed.remove(at, 1);
        }
        QString all = seen + passed;
        QString wanted = text;
        std::sort(all.begin(), all.end());
        std::sort(wanted.begin(), wanted.end());
        const QString name = QStringLiteral("spareKey.noneLost.run%1").arg(run + 1);
        check(typed == 0 && all == wanted, name, QStringLiteral("read '%1', passed '%2'").arg(seen, passed));
        // The field back as it was for the next run.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--repeat"),
                                                      QString::number(passed.size()), QStringLiteral("BackSpace")});
        settle(0.3);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET_PID TARGET_LOG\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    Services::install(makeDefaultServices());
    targetPid = QString::fromUtf8(argv[1]).toInt();
    targetLog = QString::fromUtf8(argv[2]);

    Typist user;
    TapLog log;
    std::unique_ptr<KeyTap> tap = KeyTap::make([&](const KeyEvent& key) { return log.onKey(key); });
    check(tap != nullptr, "tap.made");
    if (!tap) return 1;
    tap->switchOn();

    QWidget bar;
    bar.setWindowTitle(QStringLiteral("bar"));
    auto* layout = new QVBoxLayout(&bar);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    bar.resize(300, 60);

    const Row rows[] = {
        {"us", "us", 0, QStringLiteral("Hey")},
        {"de", "de", 0, QStringLiteral("äüß@€Ä")},
        {"ru", "ru", 0, QStringLiteral("Привет")},
        {"ruSecondGroup", "us,ru", 1, QStringLiteral("Мир")},
    };
    for (const Row& row : rows)
        layoutRow(row, user, log, bar, *edit);
    heldShift(user, log);
    passwordJustFocused(user, log);
    spareKeyTypist(log);

    tap->switchOff();
    return DriverChecks::finish();
}
