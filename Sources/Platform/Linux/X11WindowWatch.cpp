#include "Platform/Linux/X11WindowWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdlib>
#include <cstring>

#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");

// Adds `mask` to what this client already asks for on `window` (a mask is
// per client: replacing it would take Qt's own events away).
void addEventMask(xcb_connection_t* c, xcb_window_t window, std::uint32_t mask) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes) return; // gone already
    const std::uint32_t wanted = attributes->your_event_mask | mask;
    free(attributes);
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &wanted);
}

// The window manager's frame around `window`: its ancestor just below the
// root (the window itself when it is not reparented).
xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!tree) return current;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root || parent == XCB_NONE) return current;
        current = parent;
    }
    return current;
}

} // namespace

struct X11WindowWatch::Followed {
    xcb_window_t client = 0;
    xcb_window_t frame = 0;
    bool gone = false;
    std::optional<bool> ownLook;
    bool lastDark = false;
    std::map<int, std::function<void(Change)>> changes;
    std::map<int, std::function<void(bool)>> looks;
};

std::optional<bool> X11WindowWatch::variantIsDark(const QByteArray& variant) {
    const QByteArray v = variant.trimmed();
    if (v.isEmpty()) return std::nullopt;
    return v == "dark";
}

std::optional<bool> X11WindowWatch::schemeIsDark(const QVariant& scheme) {
    QVariant v = scheme;
    // Read() answers the value wrapped in one more variant.
    for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint value = v.toUInt(&ok);
    if (!ok || v.userType() == QMetaType::QString) return std::nullopt;
    return value == 1; // 0: no preference, 1: prefer dark, 2: prefer light
}

X11WindowWatch::X11WindowWatch() {
    m_c = qtXcbConnection();
    if (m_c && QCoreApplication::instance()) {
        m_root = rootWindow(m_c);
        m_state = internAtom(m_c, "_NET_WM_STATE");
        m_hidden = internAtom(m_c, "_NET_WM_STATE_HIDDEN");
        m_variant = internAtom(m_c, "_GTK_THEME_VARIANT");
        m_desktop = internAtom(m_c, "_NET_CURRENT_DESKTOP");
        m_windowDesktop = internAtom(m_c, "_NET_WM_DESKTOP");
        m_wmState = internAtom(m_c, "WM_STATE");
        m_utf8 = internAtom(m_c, "UTF8_STRING");
        if (m_root) {
            addEventMask(m_c, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
            xcb_flush(m_c);
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filtering = true;
        }
    }
    // The desktop's scheme: asked once without waiting, then followed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    read << kAppearance << kScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        if (const auto dark = schemeIsDark(reply.arguments().first()); dark && *dark != m_desktopDark) {
            m_desktopDark = *dark;
            for (auto& [window, followed] : m_followed)
                tellAppearance(*followed);
        }
    });
}

X11WindowWatch::~X11WindowWatch() {
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11WindowWatch::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kAppearance || key != kScheme) return;
    const auto dark = schemeIsDark(value.variant());
    if (!dark || *dark == m_desktopDark) return;
    m_desktopDark = *dark;
    for (auto& [window, followed] : m_followed)
        tellAppearance(*followed);
}

bool X11WindowWatch::isDark(quint32 window) const {
    if (m_c && window != 0) {
        if (const auto own = variantIsDark(windowProperty(m_c, window, m_variant, m_utf8))) return *own;
    }
    return m_desktopDark;
}

bool X11WindowWatch::hiddenByState(xcb_window_t window) const {
    // WM_STATE's first word: 1 normal, 3 iconic (minimised, or on another
    // desktop), 0 withdrawn.
    const QByteArray wmState = windowProperty(m_c, window, m_wmState, m_wmState);
    if (wmState.size() >= int(sizeof(std::uint32_t))) {
        std::uint32_t state = 0;
        std::memcpy(&state, wmState.constData(), sizeof state);
        if (state != 1) return true;
    }
    const QByteArray atoms = windowProperty(m_c, window, m_state, XCB_ATOM_ATOM);
    const int count = int(atoms.size() / int(sizeof(xcb_atom_t)));
    for (int i = 0; i < count; ++i) {
        xcb_atom_t atom = 0;
        std::memcpy(&atom, atoms.constData() + i * sizeof(xcb_atom_t), sizeof atom);
        if (atom == m_hidden) return true;
    }
    return false;
}

X11WindowWatch::Followed* X11WindowWatch::follow(quint32 window) {
    if (!m_filtering || window == 0) return nullptr;
    if (auto it = m_followed.find(window); it != m_followed.end()) return it->second.get();
    auto followed = std::make_unique<Followed>();
    followed->client = window;
    // The notices first, then what they would tell: a reparent after the
    // client's are asked for is told, so the frame found next stays true,
    // and a look read after both is no older than any notice to come.
    addEventMask(m_c, window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    followed->frame = topLevel(m_c, window, m_root);
    if (followed->frame != window) addEventMask(m_c, followed->frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_flush(m_c);
    followed->lastDark = isDark(window);
    return m_followed.emplace(window, std::move(followed)).first->second.get();
}

void X11WindowWatch::release(quint32 window) {
    const auto it = m_followed.find(window);
    if (it != m_followed.end() && it->second->changes.empty() && it->second->looks.empty()) m_followed.erase(it);
}

Subscription X11WindowWatch::onWindowChanged(quint32 window, std::function<void(Change)> handler) {
    Followed* followed = follow(window);
    if (!followed) return {};
    const int id = m_nextObserver++;
    followed->changes.emplace(id, std::move(handler));
    return Subscription([this, window, id] {
        if (auto it = m_followed.find(window); it != m_followed.end()) it->second->changes.erase(id);
        release(window);
    });
}

Subscription X11WindowWatch::onAppearanceChanged(quint32 window, std::function<void(bool)> handler) {
    Followed* followed = follow(window);
    if (!followed) return {};
    const int id = m_nextObserver++;
    followed->looks.emplace(id, std::move(handler));
    return Subscription([this, window, id] {
        if (auto it = m_followed.find(window); it != m_followed.end()) it->second->looks.erase(id);
        release(window);
    });
}

Subscription X11WindowWatch::onDesktopChanged(std::function<void()> handler) {
    if (!m_filtering) return {};
    const int id = m_nextObserver++;
    m_desktopObservers.emplace(id, std::move(handler));
    return Subscription([this, id] { m_desktopObservers.erase(id); });
}

void X11WindowWatch::tellAppearance(Followed& followed) {
    const bool dark = followed.gone ? followed.lastDark : isDark(followed.client);
    if (dark == followed.lastDark) return;
    followed.lastDark = dark;
    const quint32 window = followed.client;
    const auto looks = followed.looks; // a handler may drop its subscription
    for (const auto& [id, handler] : looks) {
        auto it = m_followed.find(window);
        if (it == m_followed.end() || !it->second->looks.count(id)) continue;
        handler(dark);
    }
}

bool X11WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;

    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == m_root && notify->atom == m_desktop) {
            const auto observers = m_desktopObservers;
            for (const auto& [id, handler] : observers)
                if (m_desktopObservers.count(id)) handler();
            return false;
        }
    }

    // Which followed window the event is about, and what happened to it.
    // Every notice about it is told, whatever was told before: listeners
    // read the window again, and a notice held back because its kind
    // seemed already told (a window manager that marks the window shown
    // before it maps the frame) would leave them with the state of the
    // notice before. Only the copy of a structure notice that comes
    // through our own ask on the window or its frame counts; the same
    // notice through an ask on the root's substructure is not told twice.
    for (auto& [window, followed] : m_followed) {
        std::optional<Change> change;
        const auto own = [&](xcb_window_t event) { return event == followed->frame || event == followed->client; };
        switch (type) {
        case XCB_CONFIGURE_NOTIFY: {
            // The frame, or the client inside it (its size, or its place when
            // the frame's decorations change).
            const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
            if (own(e->event) && (e->window == followed->frame || e->window == followed->client) && !followed->gone)
                change = Change::moved;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            // A new frame (the window manager restarted or redecorated it):
            // the old frame's notices end, so the new one's are asked for.
            const auto* e = static_cast<const xcb_reparent_notify_event_t*>(message);
            if (e->event != followed->client || e->window != followed->client || followed->gone) break;
            const xcb_window_t frame = e->parent == m_root ? followed->client : topLevel(m_c, e->parent, m_root);
            if (frame != followed->frame) {
                followed->frame = frame;
                if (frame != followed->client) addEventMask(m_c, frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
                xcb_flush(m_c);
            }
            change = Change::moved;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = static_cast<const xcb_unmap_notify_event_t*>(message);
            if (own(e->event) && (e->window == followed->frame || e->window == followed->client) && !followed->gone)
                change = Change::hidden;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = static_cast<const xcb_map_notify_event_t*>(message);
            // The frame or the client, whichever the window manager maps
            // last: the window shows only once both are.
            if (own(e->event) && (e->window == followed->frame || e->window == followed->client) && !followed->gone)
                change = hiddenByState(followed->client) ? Change::hidden : Change::shown;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = static_cast<const xcb_destroy_notify_event_t*>(message);
            if (own(e->event) && (e->window == followed->frame || e->window == followed->client) && !followed->gone)
                change = Change::gone;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = static_cast<const xcb_property_notify_event_t*>(message);
            if (e->window != followed->client || followed->gone) break;
            if (e->atom == m_variant) {
                tellAppearance(*followed);
                return false;
            }
            // Minimised or restored, put on another desktop, or withdrawn.
            if (e->atom == m_state || e->atom == m_windowDesktop || e->atom == m_wmState)
                change = hiddenByState(followed->client) ? Change::hidden : Change::shown;
            break;
        }
        default: break;
        }
        if (!change) continue;
        if (*change == Change::gone) followed->gone = true;
        const quint32 id = window;
        const auto handlers = followed->changes;
        for (const auto& [observer, handler] : handlers) {
            auto it = m_followed.find(id);
            if (it == m_followed.end() || !it->second->changes.count(observer)) continue;
            handler(*change);
        }
        return false; // one window per event; the loop's map may have changed
    }
    return false; // Qt and the other filters see it too
}

} // namespace Platform::Linux
