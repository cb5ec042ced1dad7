#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Foundation/DetachedTasks.h"
#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/App/ZephletApplication.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/TestMode.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Voice/VoiceEval.h"

namespace {

// How long the exit serves the loop for flows still under way.
constexpr int kFlowsEndMs = 2000;

// Held for the whole process: the application object does not keep its
// delegate alive.
std::unique_ptr<ZephletApplication> app;
std::unique_ptr<AppDelegate> delegate;

// A quit request (logout, the keep-alive hand-over, Ctrl+C) that comes
// before the program can act on it waits, pending, instead of killing it
// half-started: SIGTERM, SIGINT and SIGHUP are held back before any
// library's initialisers run (they may start threads, which inherit the
// mask, and under the sanitizers they take seconds on a busy machine), and
// let through once a handler takes them (Platform::processSignals()).
// Called by the dynamic loader, so only a system call: no library is ready.
void holdQuitRequests(int, char**, char**) {
    unsigned long mask = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        mask |= 1UL << (signal - 1);
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof mask);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const kHoldQuitRequests)(int, char**, char**) = holdQuitRequests;

bool isTestHost() { return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || TestMode::isActive(); }

// Without a display (a server, CI, a terminal over SSH) the program runs
// offscreen rather than failing to start, and says so: nothing it shows
// can be seen there.
void chooseDisplay() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fputs("zephlet: no display (DISPLAY and WAYLAND_DISPLAY are unset): running offscreen, "
                   "no window or tray icon can be seen; --snapshot DIR saves pictures of the windows\n",
                   stderr);
    }
}

// Whether Qt will open its window system through the X server DISPLAY
// names: asked for, or by default, unless a Wayland session is named too
// (Qt then takes Wayland, and a stale DISPLAY does not matter).
bool displayIsX11() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    if (!asked.isEmpty()) return asked.split(';').first().startsWith("xcb");
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") != "wayland";
}

// An X server that is named but cannot be reached (not running yet, gone,
// a wrong number, no access for this user) makes Qt's platform plugin
// abort, which reads as a crash: say which display it is and leave with a
// failure, so a keep-alive agent may start the program again later.
bool displayReachable() {
    if (!displayIsX11()) return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (error == 0) return true;
    std::fprintf(stderr,
                 "zephlet: cannot connect to the X display \"%s\" (DISPLAY): no X server answers there, or it "
                 "refuses this user; start the program inside the desktop session, or set DISPLAY to its display\n",
                 qgetenv("DISPLAY").constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    chooseDisplay();
    if (!displayReachable()) return 1;

    // A recorded clip through the dictation path, then out.
    if (const int status = VoiceEval::runIfAsked(argc, argv); status >= 0) return status;

    // 1. A unit-test host runs the bare application object.
    if (isTestHost()) {
        app = std::make_unique<ZephletApplication>(argc, argv);
        app->exec();
    }

    Analytics::connectToCore();

    // The settings store comes first, so that nothing can record the
    // install month before it has told a fresh install from an update.
    Prefs& prefs = Prefs::shared();

    // 2. The interface language, before any interface object exists.
    Defaults& defaults = Defaults::standard();
    const QStringList system = UILanguage::systemLanguages();
    UILanguage::apply(prefs.uiLanguage(), defaults, system);
    UILanguage::activate(defaults, system);

    // 3. The application object.
    if (!app) app = std::make_unique<ZephletApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephlet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zephlet"));
    // The installed desktop entry ("zephlet.desktop") and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zephlet"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zephlet.svg")));
    if (!ZephletApplication::shared()) Log::event(QStringLiteral("app_class_mismatch"));
    // Until the launch hands quit requests to the delegate, one ends the
    // main loop as soon as it runs; the exit path below is the same. Held
    // back until here, a request that came earlier arrives now.
    Platform::processSignals().onTerminationRequest([](int) { QCoreApplication::exit(0); });

    // 4–5. The delegate, made on the main thread.
    if (QThread::currentThread() != app->thread()) std::abort();
    delegate = std::make_unique<AppDelegate>(AppDelegate::Hooks::real(), &prefs);
    app->setDelegate(delegate.get());

    // A display that goes away ends the program in order, not in a crash.
    ZephletApplication::endWhenTheDisplayGoes([](int status) { std::_Exit(status); });

    // 6–7. A tray utility: no window of its own, it keeps running when its
    // last window closes. The delegate's launch runs on the first turn.
    app->finishLaunching();
    const int status = app->exec();

    // Transfers still running end (as cancelled) and the network thread
    // stops before anything is written or torn down.
    ChatCompletions::closeSession();
    ZephletApplication::persistBeforeExit();
    // Windows go before the application object they belong to. A quit
    // request from here on changes nothing: the program is leaving.
    app->setDelegate(nullptr);
    delegate.reset();
    Platform::processSignals().onTerminationRequest([](int) {});
    // Worker threads end while everything they touch still exists: a
    // reading warm-up still inside Tesseract's start when the static
    // destructors run would crash the exit.
    Platform::Services::shared().endBackgroundWork();
    if (!OCRReading::endBackgroundWork()) {
        // A read still inside work Tesseract cannot cut short: everything
        // is saved, so the process ends here, without the static
        // destructors that would tear its state down under it.
        Log::drain(2.0);
        std::_Exit(status);
    }
    // Flows started at launch may still wait for their resumption (a quit
    // right after the start finds the first looks at the language packs
    // under way): the work they waited for has ended or been refused, and
    // the loop delivers that to them, so they end and give back what they
    // hold. Bounded, since a flow may also be sleeping on a long timer.
    for (QDeadlineTimer leave(kFlowsEndMs); detachedTasksRunning() > 0 && !leave.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    for (const QPointer<QWidget>& w : windows)
        delete w.data(); // a window also deletes its dialogs
    app.reset();
    // 8.
    return status;
}
