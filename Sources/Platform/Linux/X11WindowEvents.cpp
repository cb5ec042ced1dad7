/*
 * Turns raw X events about the root window into a single queued call of the registered handlers.
 * The first subscription makes `listening` extend the root's event mask and install the native
 * filter; from then on `nativeEventFilter` sorts each event with `aboutStack`, drops those about
 * this program's own windows and passes the rest to `tell`. Handlers never run inside the filter:
 * `tell` posts one call to the main loop. That call and the subscriptions hold the shared state
 * weakly, so either may outlive this object.
 */
#include "Platform/Linux/X11WindowEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

#include "Platform/Linux/XcbSession.h"
#include "Platform/WindowList.h"

namespace Platform::Linux {

namespace {

// The root's child an event of its substructure is about (0 for others).
xcb_window_t childOf(const xcb_generic_event_t* event, xcb_window_t root) {
    // The top bit marks an event sent by another client: 0x96 masked gives 0x16 (22), still a
    // ConfigureNotify.
    switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // `event` is the window the notice was asked for on. A copy that comes through an ask on
        // the child itself gives 0, so one change is not taken twice.
        return e->event == root ? e->window : 0;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        return e->event == root ? e->window : 0;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        return e->event == root ? e->window : 0;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        return e->event == root ? e->window : 0;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        return e->event == root ? e->window : 0;
    }
    default: return 0;
    }
}

bool isOwnWindow(xcb_window_t window) {
    if (!qGuiApp) return false;
    // A QWindow without a platform handle has no X window yet and cannot match.
    for (const QWindow* own : QGuiApplication::topLevelWindows())
        if (own->handle() && windowNumber(own) == window) return true;
    return false;
}

} // namespace

X11WindowEvents::X11WindowEvents() = default;

X11WindowEvents::~X11WindowEvents() {
    // At exit the application object may be gone before this one.
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WindowEvents::aboutStack(const xcb_generic_event_t* event, xcb_window_t root, const Atoms& atoms) {
    if (!event || root == 0) return false;
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // An atom left at 0 in `atoms` must not match an event that carries none.
        return e->window == root && e->atom != XCB_NONE &&
               (e->atom == atoms.stacking || e->atom == atoms.active || e->atom == atoms.desktop);
    }
    return childOf(event, root) != 0;
}

bool X11WindowEvents::listening() {
    if (m_filtering) return true;
    m_c = qtXcbConnection();
    if (!m_c || !QCoreApplication::instance()) return false;
    m_root = rootWindow(m_c);
    if (!m_root) return false;
    m_atoms.stacking = internAtom(m_c, "_NET_CLIENT_LIST_STACKING");
    m_atoms.active = internAtom(m_c, "_NET_ACTIVE_WINDOW");
    m_atoms.desktop = internAtom(m_c, "_NET_CURRENT_DESKTOP");
    // Added to what Qt already asks for on the root (a mask is per client:
    // replacing it would take Qt's own events away).
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr);
    // Without the present mask nothing can be added to it safely, so this attempt ends; the next
    // subscription tries again.
    if (!attributes) return false;
    const std::uint32_t mask =
        attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    free(attributes);
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; unflushed, the new mask could wait for some later request.
    xcb_flush(m_c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
    return true;
}

Subscription X11WindowEvents::onStackChanged(std::function<void()> handler) {
    if (!handler || !listening()) return {};
    // Ids only grow and the map is sorted by them, so handlers run in the order they subscribed.
    const int id = m_shared->next++;
    m_shared->handlers.emplace(id, std::move(handler));
    return Subscription([weak = std::weak_ptr<Shared>(m_shared), id] {
        if (auto shared = weak.lock()) shared->handlers.erase(id);
    });
}

void X11WindowEvents::tell() {
    // Five events before the queued call runs set the flag once and give one call.
    if (m_shared->queued || m_shared->handlers.empty()) return;
    m_shared->queued = true;
    // After Qt's dispatch of this batch of events, once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<Shared>(m_shared)] {
            auto shared = weak.lock();
            if (!shared) return;
            // Cleared before the handlers run, so a change noticed while they do queues another
            // round.
            shared->queued = false;
            // Handlers may subscribe or cancel, which would disturb a loop over the live map; one
            // added now waits for the next round.
            const auto handlers = shared->handlers;
            for (const auto& [id, handler] : handlers)
                if (shared->handlers.count(id)) handler(); // one may cancel another
        },
        Qt::QueuedConnection);
}

bool X11WindowEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message || m_shared->handlers.empty()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (!aboutStack(event, m_root, m_atoms)) return false;
    // Root property notices have no child, so they always go on to `tell`.
    if (const xcb_window_t child = childOf(event, m_root); child != 0 && isOwnWindow(child)) return false;
    tell();
    return false; // Qt and the other filters see it too
}

} // namespace Platform::Linux
