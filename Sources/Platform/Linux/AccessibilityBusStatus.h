#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

namespace Platform::Linux {

// The desktop's accessibility support as the session bus reports it: the
// accessibility bus launcher (org.a11y.Bus) and its org.a11y.Status
// IsEnabled property. Only the first read waits (kFirstTimeoutMs); every
// later call is asynchronous, so a reader never blocks. A query the
// launcher leaves unanswered says nothing: the state stays unknown (or at
// its last answer) and is asked again, so a busy launcher is never taken
// for a switched-off one. Until the first answer the support counts as
// off, and known() tells the two apart. The value stays current from the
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
    // Whether the launcher (or its absence) has answered yet.
    bool known() const { return m_known; }
    // Sets IsEnabled; the launcher keeps it in the desktop's own setting.
    void enable();

    // What one reply of the launcher to reading IsEnabled says.
    enum class Reading { on, off, noLauncher, unanswered };
    static Reading interpret(const QDBusMessage& reply);

    static constexpr int kTimeoutMs = 250;
    static constexpr int kFirstTimeoutMs = 1000;
    // Reads after an unanswered one: off the main thread's path, so they
    // can wait long for a launcher on a loaded machine.
    static constexpr int kRetryTimeoutMs = 3000;
    static constexpr int kRetryMs = 500;
    static constexpr int kRetries = 20;

private Q_SLOTS:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void answered(const QDBusMessage& reply);

    bool m_available = false;
    bool m_enabled = false;
    bool m_known = false;
    bool m_reading = false;
    bool m_told = false;
    int m_retries = 0;
};

} // namespace Platform::Linux
