#include "Platform/Linux/AccessibilityBusStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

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
    if (!bus.isConnected()) return;
    bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    m_available = false;
                    m_enabled = false;
                }
                read();
            });
    // The first answer is awaited (at most kFirstTimeoutMs) so the
    // program's start decides on the real state: a launcher slow to answer
    // on a busy machine would otherwise open the first-run window for
    // nothing. Later reads never wait.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kEnabled;
    answered(bus.call(get, QDBus::Block, kFirstTimeoutMs));
}

void AccessibilityBusStatus::answered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // A time-out leaves the launcher present but unanswered: off for
        // now, and asked again when it next speaks.
        const QString error = reply.errorName();
        m_available = !(error.isEmpty() || error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                        error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
        m_enabled = false;
        // A launcher that is there but did not answer in time is asked
        // again shortly, off any caller.
        if (m_available && m_retries < kRetries) {
            ++m_retries;
            QTimer::singleShot(kRetryMs, this, [this] { read(); });
        }
        return;
    }
    m_available = true;
    m_retries = 0;
    m_enabled = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

AccessibilityBusStatus::~AccessibilityBusStatus() = default;

void AccessibilityBusStatus::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_reading || !bus.isConnected()) return;
    m_reading = true;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kEnabled;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get, kTimeoutMs), this);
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
        m_available = true;
        m_enabled = changed.value(kEnabled).toBool();
    } else if (invalidated.contains(kEnabled)) {
        read();
    }
}

} // namespace Platform::Linux
