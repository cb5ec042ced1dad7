#include "Zephlet/Online/NetworkStatus.h"

#include "Foundation/SerialQueue.h"
#include "Platform/Platform.h"

NetworkStatus& NetworkStatus::shared() {
    // Never destroyed: the monitor runs to the end of the process.
    static NetworkStatus* instance = new NetworkStatus(Platform::networkPath());
    return *instance;
}

NetworkStatus::NetworkStatus(Platform::NetworkPath& path)
    : m_flag(std::make_shared<Flag>()), m_queue(std::make_shared<SerialQueue>(QStringLiteral("zephlet.network"))) {
    // The monitor may outlive this object: it holds weak references only.
    std::weak_ptr<Flag> weakFlag = m_flag;
    std::weak_ptr<SerialQueue> weakQueue = m_queue;
    path.start([weakFlag, weakQueue](bool satisfied) {
        const auto queue = weakQueue.lock();
        if (!queue) return;
        queue->async([weakFlag, satisfied] {
            if (const auto flag = weakFlag.lock()) {
                std::lock_guard guard(flag->lock);
                flag->offline = !satisfied;
            }
        });
    });
}

NetworkStatus::~NetworkStatus() = default;

bool NetworkStatus::offline() const {
    std::lock_guard guard(m_flag->lock);
    return m_flag->offline;
}

void NetworkStatus::settle() {
    m_queue->sync([] {});
}
