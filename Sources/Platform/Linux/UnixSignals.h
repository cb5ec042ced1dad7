#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace Platform::Linux {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread. The
// signal handler only writes one byte into a pipe; everything else happens
// in the event loop. Made on the main thread, it lets through the signals
// that thread held back until now.
class UnixSignals : public QObject {
public:
    explicit UnixSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~UnixSignals() override;

private:
    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Platform::Linux
