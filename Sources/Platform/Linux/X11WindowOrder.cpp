#include "Platform/Linux/X11WindowOrder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The child of the root that holds `window`: the window manager's frame of
// a managed window, or the window itself. 0 when it is gone.
xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    for (int depth = 0; depth < 16 && window != 0; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return 0;
        if (tree->parent == root || tree->parent == 0) return window;
        window = tree->parent;
    }
    return 0;
}

double devicePixelRatio() {
    if (!qGuiApp || !QGuiApplication::primaryScreen()) return 1;
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

} // namespace

X11WindowOrder::~X11WindowOrder() {
    m_stackWatch.cancel();
    if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11WindowOrder::orderAbove(quint32 ours, quint32 other) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c || ours == 0 || other == 0) return;
    const xcb_window_t root = rootWindow(c);
    // Overlays ask on every stack notice and whenever they are shown or
    // repainted. Nothing moves them but a change of the stack, which the
    // desktop reports: until one comes they are taken to be where they
    // were last seen, for two seconds at most. Listeners are told in the
    // order they came, and every overlay asks here once before it listens
    // itself: the record is cleared before the overlays' own re-orders run
    // on the same notice.
    if (!m_stackWatched) {
        m_stackWatched = true;
        m_stackWatch = Platform::windowList().onStackChanged([this] { m_inPlace.clear(); });
    }
    const double now = Platform::clock().monotonic();
    const std::pair<quint32, quint32> pair{ours, other};
    if (const auto seen = m_inPlace.find(pair); seen != m_inPlace.end() && now - seen->second < kRecheck &&
        m_stackWatch.isActive())
        return;
    m_inPlace.erase(pair);
    // One look at the root's children tells whether the order holds, and
    // nothing is sent while it does (a restack, even a needless one, wakes
    // every client listening to the windows).
    const auto known = m_frames.find(other);
    xcb_window_t frame = known != m_frames.end() ? known->second : topLevel(c, other, root);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    auto indexOf = [&](xcb_window_t window) {
        for (int i = 0; i < count; ++i)
            if (children[i] == window) return i;
        return -1;
    };
    int frameAt = indexOf(frame);
    if (frameAt < 0 && known != m_frames.end()) {
        // Reparented or gone since: ask again.
        frame = topLevel(c, other, root);
        frameAt = indexOf(frame);
    }
    if (m_frames.size() > 64) m_frames.clear();
    if (frameAt < 0) {
        m_frames.erase(other);
        return;
    }
    m_frames[other] = frame;
    if (frame == ours) return;
    // In place when above the frame with only this program's windows (the
    // other overlays, the outline, the badge) between them.
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto own = [setup](xcb_window_t window) { return (window & ~setup->resource_id_mask) == setup->resource_id_base; };
    const int oursAt = indexOf(ours);
    bool inPlace = oursAt > frameAt;
    for (int i = frameAt + 1; inPlace && i < oursAt; ++i) inPlace = own(children[i]);
    if (inPlace) {
        if (m_inPlace.size() > 64) m_inPlace.clear();
        m_inPlace[pair] = now;
        return;
    }
    const std::uint32_t values[] = {frame, XCB_STACK_MODE_ABOVE};
    // Checked, so that a window that went meanwhile (BadWindow, BadMatch)
    // costs a reply here rather than a warning from Qt's event queue.
    const xcb_void_cookie_t cookie = xcb_configure_window_checked(
        c, ours, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    std::free(xcb_request_check(c, cookie));
}

std::optional<WindowOrder::TopWindow> X11WindowOrder::topWindowAt(const QPointF& point) {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return std::nullopt;
    const xcb_window_t root = rootWindow(c);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All questions first, then the answers: one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    attributes.reserve(std::size_t(count));
    geometries.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    const QPointF qt = Coordinates::toQt(point, Platform::screens().mainQtGeometry()) * devicePixelRatio();
    const xcb_setup_t* setup = xcb_get_setup(c);
    std::optional<TopWindow> found;
    // Children come bottom to top; the last one holding the point wins.
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], nullptr));
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometries[std::size_t(i)], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        const QRectF rect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        if (!rect.contains(qt)) continue;
        const bool ours = (children[i] & ~setup->resource_id_mask) == setup->resource_id_base;
        found = TopWindow{children[i], ours};
    }
    return found;
}

bool X11WindowOrder::compositing() const {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return false;
    const QByteArray name = "_NET_WM_CM_S0";
    const xcb_atom_t atom = internAtom(c, name.constData());
    if (!atom) return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool X11WindowOrder::startWatching() {
    if (m_filtering) return true;
    xcb_connection_t* c = qtXcbConnection();
    if (!c || !QCoreApplication::instance()) return false;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return false;
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    if (!version) return false;
    m_cmAtom = internAtom(c, "_NET_WM_CM_S0");
    if (!m_cmAtom) return false;
    m_xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // The same three notices Qt asks for on this selection, so nothing of
    // Qt's own is taken away.
    xcb_xfixes_select_selection_input(c, rootWindow(c), m_cmAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    m_lastCompositing = compositing();
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filtering = true;
    return true;
}

Subscription X11WindowOrder::onCompositingChange(std::function<void(bool)> handler) {
    if (!startWatching()) return {};
    const int id = m_nextHandler++;
    m_handlers->append({id, std::move(handler)});
    std::weak_ptr<Handlers> weak = m_handlers;
    return Subscription([weak, id] {
        if (auto handlers = weak.lock()) handlers->removeIf([id](const auto& h) { return h.first == id; });
    });
}

bool X11WindowOrder::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != m_xfixesEvent) return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(message);
    if (notify->selection != m_cmAtom) return false;
    const bool now = notify->owner != XCB_NONE;
    if (now == m_lastCompositing) return false;
    m_lastCompositing = now;
    // Handlers may re-create windows: not from inside Qt's event dispatch.
    std::weak_ptr<Handlers> weak = m_handlers;
    Platform::scheduler().post([weak, now] {
        auto handlers = weak.lock();
        if (!handlers) return;
        const Handlers copy = *handlers;
        for (const auto& h : copy) h.second(now);
    });
    return false;
}

} // namespace Platform::Linux
