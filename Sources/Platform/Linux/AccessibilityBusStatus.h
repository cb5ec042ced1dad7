#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

namespace Platform::Linux {

// The desktop's accessibility support as the session bus reports it: the
// accessibility bus launcher (org.a11y.Bus) and its org.a11y.Status
// IsEnabled property. Every call to the bus is asynchronous with a short
// time-out, so a reader never blocks; until the first answer (or while the
// bus hangs) the support counts as off. The value stays current from the
// launcher's property-change signal and from the bus name coming and
// going.
class AccessibilityBusStatus final : public QObject {
    Q_OBJECT
public:
    AccessibilityBusStatus();
    ~AccessibilityBusStatus() override;

    // Whether a launcher answers on the session bus.
    bool available() const { return m_available; }
    bool enabled() const { return m_available && m_enabled; }
    // Sets IsEnabled; the launcher keeps it in the desktop's own setting.
    void enable();

    static constexpr int kTimeoutMs = 250;
    static constexpr int kFirstTimeoutMs = 1000;
    static constexpr int kRetryMs = 500;
    static constexpr int kRetries = 20;

private Q_SLOTS:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void answered(const QDBusMessage& reply);

    bool m_available = false;
    bool m_enabled = false;
    bool m_reading = false;
    int m_retries = 0;
};

} // namespace Platform::Linux
