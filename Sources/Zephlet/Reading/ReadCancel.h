#pragma once

#include <mutex>

// The cancellation flag of one read: false at creation, true once the read
// is cancelled, never reset. Set from whatever thread cancels; polled by
// the reading steps between their pieces of work.
class ReadCancel {
public:
    void cancel() {
        std::lock_guard lock(m_lock);
        m_flag = true;
    }
    bool isCancelled() const {
        std::lock_guard lock(m_lock);
        return m_flag;
    }

private:
    mutable std::mutex m_lock;
    bool m_flag = false;
};
