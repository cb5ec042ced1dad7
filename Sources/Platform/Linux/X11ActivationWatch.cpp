#include "Platform/Linux/X11ActivationWatch.h"

#include <QCoreApplication>

#include <cstdlib>

#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

X11ActivationWatch::X11ActivationWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || !QCoreApplication::instance()) return;
    m_root = rootWindow(c);
    m_activeAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
    if (!m_root || !m_activeAtom) return;
    // Property changes of the root window, added to what Qt already asks
    // for there (an event mask is per client: replacing it would take
    // Qt's own events away).
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr);
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
}

X11ActivationWatch::~X11ActivationWatch() {
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11ActivationWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->window == m_root && notify->atom == m_activeAtom && m_changed) m_changed();
    return false; // Qt and the other filters see it too
}

} // namespace Platform::Linux
