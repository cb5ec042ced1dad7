#include <QApplication>

#include "Platform/Linux/UnixSignals.h"
#include "Zephlet/Analytics.h"
#include "Zephlet/Defaults.h"
#include "Zephlet/Log.h"
#include "Zephlet/Prefs.h"
#include "Zephlet/UILanguage.h"

int main(int argc, char** argv) {
    // The interface language must be in force before any interface object
    // exists.
    Defaults& defaults = Defaults::standard();
    // The settings store comes first: it decides whether this is a fresh
    // install before anything else can record the install month.
    Prefs& prefs = Prefs::shared();
    const QStringList system = UILanguage::systemLanguages();
    UILanguage::apply(prefs.uiLanguage(), defaults, system);
    UILanguage::activate(defaults, system);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephlet"));
    QApplication::setQuitOnLastWindowClosed(false);
    // What the lines above wrote could not ask the (absent) main loop for a
    // write; write it now so later changes are coalesced as usual.
    defaults.flush();

    Platform::Linux::UnixSignals signals([](int) { QCoreApplication::quit(); });

    Analytics::shared().start();
    Log::event(QStringLiteral("launch"), {{QStringLiteral("ui"), UILanguage::interfaceCode()}});
    const int status = app.exec();

    defaults.flush();
    Log::drain(2.0);
    return status;
}
