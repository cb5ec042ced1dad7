#pragma once

#include <memory>
#include <mutex>

namespace Platform {
class NetworkPath;
}
class SerialQueue;

// Whether the machine is offline, from the platform's network path
// monitor. The flag is written on the queue "zephlet.network" and read
// under a lock from any thread; it starts false (online) and stays so
// where the system cannot tell.
class NetworkStatus {
public:
    // The program's monitor, started on first use (main thread) and kept
    // for the whole run.
    static NetworkStatus& shared();

    // A monitor over the given path, started at once.
    explicit NetworkStatus(Platform::NetworkPath& path);
    ~NetworkStatus();
    NetworkStatus(const NetworkStatus&) = delete;
    NetworkStatus& operator=(const NetworkStatus&) = delete;

    bool offline() const;

    // Waits until every update reported so far is written (tests).
    void settle();

private:
    struct Flag {
        std::mutex lock;
        bool offline = false;
    };
    std::shared_ptr<Flag> m_flag;
    std::shared_ptr<SerialQueue> m_queue;
};
