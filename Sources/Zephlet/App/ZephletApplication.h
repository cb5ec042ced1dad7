#pragma once

#include <QApplication>

#include <functional>

class ApplicationDelegate;
class QWidget;

// The application object. The program runs as a tray utility: no taskbar
// entry of its own and it keeps running when its last window closes. A
// quit goes through terminate(), which asks the delegate first; a quit that
// arrives while a window-modal dialog is open cannot wait for the dialog, so
// it is carried out here and the process exits 0.2 s later.
class ZephletApplication final : public QApplication {
public:
    ZephletApplication(int& argc, char** argv);
    ~ZephletApplication() override;

    // The running application object when it is a ZephletApplication.
    static ZephletApplication* shared();

    // Writes what must not be lost at exit: queued usage counts reach the
    // settings store, the store reaches its file, queued log lines the log.
    static void persistBeforeExit();

    // When the display's connection breaks (the X server dies, the session
    // ends), Qt warns and then calls exit() from inside the main loop; the
    // process would then tear down objects the loop still uses. From now
    // on, a warning seen while the display is lost ends the process in
    // order first: "display_lost" is logged, the settings and the log are
    // written, and the process exits with status 0, since the session is
    // over (the keep-alive agent restarts only a copy that failed).
    // `exitProcess` ends the process (tests record it instead).
    static void endWhenTheDisplayGoes(std::function<void(int status)> exitProcess);

    // Not owned; the entry point keeps the delegate for the whole process.
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    ApplicationDelegate* delegate() const { return m_delegate; }

    // Installs the desktop session's quit request handler, then runs the
    // delegate's launch sequence on the first turn of the main loop. Called
    // by the entry point just before exec().
    void finishLaunching();
    // The desktop session asks the program to quit (log-out).
    void handleQuitEvent();
    // The quit path; see the class comment.
    void terminate();

    // Asks the running application object to quit: a ZephletApplication
    // through terminate(), any other by leaving its main loop.
    static void terminateShared();

    // The quit path, with its parts handed in (tests): the delegate (may be
    // null), the normal quit (leaves the main loop), and the exit that ends
    // the process past open dialogs.
    static void terminate(ApplicationDelegate* delegate, const std::function<void()>& normalQuit,
                          const std::function<void(int status)>& exitProcess);

    // The windows that have a window-modal dialog open on them.
    static QList<QWidget*> windowsWithSheets();

    static constexpr double kExitPastSheetSeconds = 0.2;

private:
    ApplicationDelegate* m_delegate = nullptr;
    bool m_quitRequested = false;
};
