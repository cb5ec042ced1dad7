#pragma once

#include <mutex>

// The routing state shared with the key tap's thread. Stand-in until
// keyboard capture arrives: no fields yet.
struct KeyTapState {};

// The keyboard event tap. Stand-in until keyboard capture arrives: it is
// never made, as there is no tap on this platform yet.
class KeyTap {
public:
    void setWanted(bool wanted) {
        std::lock_guard lock(m_mutex);
        m_wanted = wanted;
    }
    bool wanted() const {
        std::lock_guard lock(m_mutex);
        return m_wanted;
    }
    // Enables the tap's port.
    void enablePort() { m_portEnabled = true; }
    bool portEnabled() const { return m_portEnabled; }

private:
    mutable std::mutex m_mutex;
    bool m_wanted = false;
    bool m_portEnabled = false;
};
