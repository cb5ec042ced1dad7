#include "Platform/Linux/AccessibilityBusStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include "Foundation/Scheduler.h"

namespace Platform::Linux {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kEnabled = QStringLiteral("IsEnabled");

} // namespace

AccessibilityBusStatus::AccessibilityBusStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus: no launcher can ever answer.
        m_known = true;
        return;
    }
    bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    m_known = true;
                    m_available = false;
                    m_enabled = false;
                }
                read();
            });
    // The first answer is awaited (at most kFirstTimeoutMs) so the
    // program's start usually decides on the real state at once; a launcher
    // slower than that leaves the state unknown, and the start waits for
    // the retries' answer rather than take it for off. Later reads never
    // wait.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kEnabled;
    answered(bus.call(get, QDBus::Block, kFirstTimeoutMs));
}

AccessibilityBusStatus::Reading AccessibilityBusStatus::interpret(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (reply.arguments().isEmpty()) return Reading::off;
        const QVariant value = reply.arguments().constFirst();
        const QVariant inner =
            value.userType() == qMetaTypeId<QDBusVariant>() ? qvariant_cast<QDBusVariant>(value).variant() : value;
        return inner.typeId() == QMetaType::Bool && inner.toBool() ? Reading::on : Reading::off;
    }
    const QString error = reply.errorName();
    // No error name: the message never left (no session bus).
    if (error.isEmpty() || error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return Reading::noLauncher;
    if (error == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
        error == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
        error == QStringLiteral("org.freedesktop.DBus.Error.TimedOut"))
        return Reading::unanswered;
    // A launcher that answers but refuses the property (an old one without
    // the switch): there, and not switched on.
    return Reading::off;
}

void AccessibilityBusStatus::answered(const QDBusMessage& reply) {
    const Reading reading = interpret(reply);
    if (reading != Reading::on && !m_told) {
        // Once a run, for whoever reads the program's output: why trust
        // reads false.
        m_told = true;
        const QByteArray why = reading == Reading::off          ? QByteArrayLiteral("the support is switched off")
                               : reading == Reading::noLauncher ? QByteArrayLiteral("no launcher")
                                                                : "no answer in time (" + reply.errorName().toUtf8() + ")";
        qInfo("zephlet: accessibility bus: %s", why.constData());
    }
    switch (reading) {
    case Reading::unanswered:
        // The launcher is there but busy: what was known stays, and it is
        // asked again shortly, off any caller.
        if (m_retries < kRetries) {
            ++m_retries;
            Platform::scheduler().after(kRetryMs / 1000.0, [self = QPointer<AccessibilityBusStatus>(this)] {
                if (self) self->read();
            });
        }
        return;
    case Reading::noLauncher:
        m_known = true;
        m_available = false;
        m_enabled = false;
        return;
    case Reading::on:
    case Reading::off:
        m_known = true;
        m_available = true;
        m_retries = 0;
        m_enabled = reading == Reading::on;
        return;
    }
}

AccessibilityBusStatus::~AccessibilityBusStatus() = default;

void AccessibilityBusStatus::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_reading || !bus.isConnected()) return;
    m_reading = true;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kEnabled;
    const int timeout = m_retries > 0 ? kRetryTimeoutMs : kTimeoutMs;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get, timeout), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        m_reading = false;
        answered(done->reply());
    });
}

void AccessibilityBusStatus::enable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    set << kStatus << kEnabled << QVariant::fromValue(QDBusVariant(true));
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(set, kTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // The launcher may not signal its own change; read it back.
        read();
    });
}

void AccessibilityBusStatus::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    if (interfaceName != kStatus) return;
    if (changed.contains(kEnabled)) {
        m_known = true;
        m_available = true;
        m_enabled = changed.value(kEnabled).toBool();
    } else if (invalidated.contains(kEnabled)) {
        read();
    }
}

} // namespace Platform::Linux
