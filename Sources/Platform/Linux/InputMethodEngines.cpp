#include "Platform/Linux/InputMethodEngines.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QSysInfo>

#include "Platform/InputSources.h"

namespace Platform::Linux::InputMethodEngines {

namespace {

// The frameworks answer at once or not at all.
constexpr int kTimeoutMs = 150;

std::optional<QString> stringCall(QDBusConnection bus, const QString& service, const QString& path,
                                  const QString& interface, const QString& method) {
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QString out = reply.arguments().first().toString();
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// IBus runs a bus of its own; its address is in the environment or in a
// file named after the machine and the display.
std::optional<QString> ibusAddress() {
    const QString fromEnvironment = qEnvironmentVariable("IBUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString host = display.left(colon).isEmpty() ? QStringLiteral("unix") : display.left(colon);
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    QFile file(QStringLiteral("%1/ibus/bus/%2-%3-%4").arg(config, machine, host, number));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : file.read(64 * 1024).split('\n'))
        if (line.startsWith("IBUS_ADDRESS=")) return QString::fromUtf8(line.mid(13));
    return std::nullopt;
}

std::optional<QString> ibusEngine() {
    const std::optional<QString> address = ibusAddress();
    if (!address) return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(*address, QStringLiteral("zephlet.ibus"));
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.IBus") << QStringLiteral("GlobalEngine");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // An engine description: a structure of its type name, attachments and
    // then the engine's name.
    const QVariant outer = reply.arguments().first().value<QDBusVariant>().variant();
    if (!outer.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument description = outer.value<QDBusArgument>();
    if (description.currentType() != QDBusArgument::StructureType) return std::nullopt;
    QString typeName, name;
    QVariantMap attachments;
    description.beginStructure();
    description >> typeName >> attachments >> name;
    description.endStructure();
    if (typeName != QLatin1String("IBusEngineDesc") || name.isEmpty()) return std::nullopt;
    return name;
}

} // namespace

std::optional<Engine> current() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    // No session bus, no framework to ask (and nothing to start one).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFile::exists(runtime + QStringLiteral("/bus"))))
        return std::nullopt;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (auto name = stringCall(session, QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                               QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("CurrentInputMethod")))
        return Engine{QStringLiteral("fcitx5"), *name};
    if (auto name = stringCall(session, QStringLiteral("org.fcitx.Fcitx"), QStringLiteral("/inputmethod"),
                               QStringLiteral("org.fcitx.Fcitx.InputMethod"), QStringLiteral("GetCurrentIM")))
        return Engine{QStringLiteral("fcitx"), *name};
    if (auto name = ibusEngine()) return Engine{QStringLiteral("ibus"), *name};
    return std::nullopt;
}

QString sourceID(const Engine& engine) {
    QString layout;
    if (engine.name.startsWith(QLatin1String("keyboard-")))
        layout = engine.name.mid(9);
    else if (engine.name.startsWith(QLatin1String("fcitx-keyboard-")))
        layout = engine.name.mid(15);
    else if (engine.name.startsWith(QLatin1String("xkb:")))
        layout = engine.name.section(QLatin1Char(':'), 1, 1) +
                 (engine.name.section(QLatin1Char(':'), 2, 2).isEmpty()
                      ? QString()
                      : QLatin1Char('-') + engine.name.section(QLatin1Char(':'), 2, 2));
    if (!layout.isEmpty()) return kKeyboardLayoutPrefix + layout;
    return QStringLiteral("org.freedesktop.inputmethod.%1.%2").arg(engine.framework, engine.name);
}

} // namespace Platform::Linux::InputMethodEngines
