#include <QByteArray>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>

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

// Held for the whole process: the application object does not keep its
// delegate alive.
std::unique_ptr<ZephletApplication> app;
std::unique_ptr<AppDelegate> delegate;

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

} // namespace

int main(int argc, char** argv) {
    // A quit request (logout, the keep-alive hand-over, Ctrl+C) that comes
    // before the program can act on it waits, pending, instead of killing
    // it half-started; it is let through once the main loop can take it.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&quitSignals, signal);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    chooseDisplay();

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
    // main loop as soon as it runs; the exit path below is the same.
    Platform::processSignals().onTerminationRequest([](int) { QCoreApplication::exit(0); });
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);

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
    // Windows go before the application object they belong to.
    delegate.reset();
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
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    for (const QPointer<QWidget>& w : windows)
        delete w.data(); // a window also deletes its dialogs
    app.reset();
    // 8.
    return status;
}
