#include "Zephlet/App/ZephletApplication.h"

#include <QSessionManager>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"
#include "Zephlet/App/ApplicationDelegate.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Termination.h"
#include "Zephlet/Stats/Analytics.h"

namespace {

QtMessageHandler gPreviousMessages = nullptr;
std::function<void(int)> gExitForLostDisplay;
std::atomic<bool> gLeaving{false};

void watchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gPreviousMessages)
        gPreviousMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (!Platform::screens().displayLost() || gLeaving.exchange(true)) return;
    Log::event(QStringLiteral("display_lost"));
    ZephletApplication::persistBeforeExit();
    if (gExitForLostDisplay) gExitForLostDisplay(0);
}

// Writes what must not be lost, then ends the process at once: a nested
// dialog loop may still be running, so the main loop cannot be unwound.
void exitNow(int status) {
    ZephletApplication::persistBeforeExit();
    std::_Exit(status);
}

} // namespace

void ZephletApplication::persistBeforeExit() {
    Analytics::queue().drain(2.0);
    Defaults::standard().flush();
    Log::drain(2.0);
}

void ZephletApplication::endWhenTheDisplayGoes(std::function<void(int)> exitProcess) {
    gExitForLostDisplay = std::move(exitProcess);
    gLeaving = false;
    QtMessageHandler previous = qInstallMessageHandler(watchForLostDisplay);
    if (previous != watchForLostDisplay) gPreviousMessages = previous;
}

ZephletApplication::ZephletApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    Termination::setHandler(&ZephletApplication::terminateShared);
}

ZephletApplication::~ZephletApplication() = default;

ZephletApplication* ZephletApplication::shared() {
    return dynamic_cast<ZephletApplication*>(QCoreApplication::instance());
}

void ZephletApplication::finishLaunching() {
    // The session manager's request to commit data at log-out is this
    // platform's quit request; the program answers it by quitting.
    QObject::connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { handleQuitEvent(); });
    Platform::scheduler().post([this] {
        if (m_delegate) m_delegate->applicationDidFinishLaunching();
    });
}

void ZephletApplication::handleQuitEvent() { terminate(); }

void ZephletApplication::terminate() {
    if (m_quitRequested) return; // a quit already under way
    terminate(
        m_delegate,
        [this] {
            m_quitRequested = true;
            QCoreApplication::exit(0);
        },
        [this](int status) {
            m_quitRequested = true;
            exitNow(status);
        });
}

void ZephletApplication::terminateShared() {
    if (ZephletApplication* app = shared())
        app->terminate();
    else
        QCoreApplication::exit(0);
}

QList<QWidget*> ZephletApplication::windowsWithSheets() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowModality() != Qt::WindowModal || !w->parentWidget()) continue;
        QWidget* owner = w->parentWidget()->window();
        if (!out.contains(owner)) out.append(owner);
    }
    return out;
}

void ZephletApplication::terminate(ApplicationDelegate* delegate, const std::function<void()>& normalQuit,
                                   const std::function<void(int)>& exitProcess) {
    const qsizetype sheets = windowsWithSheets().size();
    if (sheets == 0) {
        // The normal quit: ask, say goodbye, leave the main loop.
        if (delegate && delegate->applicationShouldTerminate() != ApplicationDelegate::TerminateReply::terminateNow)
            return;
        if (delegate) delegate->applicationWillTerminate();
        normalQuit();
        return;
    }
    if (delegate && delegate->applicationShouldTerminate() != ApplicationDelegate::TerminateReply::terminateNow) return;
    if (delegate) delegate->applicationWillTerminate();
    Log::event(QStringLiteral("terminate_past_sheet"), {{QStringLiteral("sheets"), QString::number(sheets)}});
    Platform::scheduler().after(kExitPastSheetSeconds, [exitProcess] { exitProcess(0); });
}
