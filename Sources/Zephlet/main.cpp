#include <QApplication>

#include "Platform/Linux/UnixSignals.h"
#include "Zephlet/Defaults.h"
#include "Zephlet/Log.h"
#include "Zephlet/UILanguage.h"

int main(int argc, char** argv) {
    // The interface language must be in force before any interface object
    // exists.
    Defaults& defaults = Defaults::standard();
    const QString choice = defaults.string(QStringLiteral("uiLanguage")).value_or(QStringLiteral("system"));
    const QStringList system = UILanguage::systemLanguages();
    UILanguage::apply(choice, defaults, system);
    UILanguage::activate(defaults, system);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephlet"));
    QApplication::setQuitOnLastWindowClosed(false);

    Platform::Linux::UnixSignals signals([](int) { QCoreApplication::quit(); });

    Log::event(QStringLiteral("launch"), {{QStringLiteral("ui"), UILanguage::interfaceCode()}});
    const int status = app.exec();

    defaults.flush();
    Log::drain(2.0);
    return status;
}
