#include "Platform/Linux/X11CaptureCore.h"

#include <QRegion>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shm.h>

#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

namespace {

template <typename T>
struct Freed {
    T* p = nullptr;
    explicit Freed(T* value) : p(value) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

bool present(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, extension);
    return ext && ext->present;
}

// The pid X-Resource names in a reply, 0 when none.
qint32 pidOf(xcb_res_query_client_ids_reply_t* reply) {
    if (!reply) return 0;
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            return qint32(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
}

xcb_res_query_client_ids_cookie_t askPid(xcb_connection_t* c, xcb_window_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

constexpr std::size_t kAlign = 64;
std::size_t aligned(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

} // namespace

QList<WindowRead> planComposition(const QList<StackedWindow>& stack, const QRect& area) {
    QList<WindowRead> out;
    // Top to bottom: what opaque windows above already hide is not read.
    QRegion hidden;
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        const StackedWindow& w = stack[i];
        if (w.ours) continue;
        const QRect part = w.frame.intersected(area);
        if (part.isEmpty()) continue;
        const QRegion visible = QRegion(part).subtracted(hidden);
        if (visible.isEmpty()) continue;
        out.prepend({w.window, visible.boundingRect(), int(i)});
        if (w.opaque) hidden += part;
    }
    return out;
}

void copyOpaqueRows(const std::uint8_t* source, qsizetype sourceStride, QImage& target, QPoint at, QSize size) {
    const QRect clipped = QRect(at, size).intersected(target.rect());
    if (clipped.isEmpty()) return;
    const int dx = clipped.x() - at.x(), dy = clipped.y() - at.y();
    for (int y = 0; y < clipped.height(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(source + (y + dy) * sourceStride) + dx;
        auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(clipped.y() + y)) + clipped.x();
        for (int x = 0; x < clipped.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
}

X11CaptureCore::~X11CaptureCore() { close(); }

bool X11CaptureCore::open(QString* why) {
    if (m_c && xcb_connection_has_error(m_c)) close();
    if (m_c) return true;
    int screenNumber = 0;
    m_c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_c)) {
        close();
        if (why) *why = QStringLiteral("no X connection");
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.rem ? it.data->root : 0;
    m_rootSize = it.rem ? QSize(it.data->width_in_pixels, it.data->height_in_pixels) : QSize();
    m_ownPid = qint32(::getpid());
    // Each extension's version is asked once, as its protocol requires
    // before first use.
    if (present(m_c, &xcb_composite_id))
        std::free(xcb_composite_query_version_reply(m_c, xcb_composite_query_version(m_c, 0, 4), nullptr));
    if (present(m_c, &xcb_damage_id))
        std::free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
    return true;
}

void X11CaptureCore::close() {
    releaseSegment();
    if (m_c) xcb_disconnect(m_c);
    m_c = nullptr;
    m_root = 0;
    m_redirectedAll = false;
    m_shm.reset();
    m_owners.clear();
}

bool X11CaptureCore::broken() const { return !m_c || xcb_connection_has_error(m_c); }

bool X11CaptureCore::hasComposite() const { return m_c && present(m_c, &xcb_composite_id); }
bool X11CaptureCore::hasDamage() const { return m_c && present(m_c, &xcb_damage_id); }

bool X11CaptureCore::hasShm() {
    if (!m_shm) m_shm = m_c && present(m_c, &xcb_shm_id);
    return *m_shm;
}

bool X11CaptureCore::redirectAll(QString* why) {
    if (m_redirectedAll) return true;
    if (!hasComposite()) {
        if (why) *why = QStringLiteral("no Composite extension");
        return false;
    }
    Freed<xcb_generic_error_t> error(xcb_request_check(
        m_c, xcb_composite_redirect_subwindows_checked(m_c, m_root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) {
        if (why) *why = QStringLiteral("Composite redirect refused (%1)").arg(error->error_code);
        return false;
    }
    m_redirectedAll = true;
    return true;
}

bool X11CaptureCore::redirect(xcb_window_t topLevel) {
    if (!hasComposite()) return false;
    // Another client's manual redirect makes ours fail (BadAccess); the
    // window's pixmap still exists then, so only a missing window counts.
    Freed<xcb_generic_error_t> error(xcb_request_check(
        m_c, xcb_composite_redirect_window_checked(m_c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    return !error || error->error_code != XCB_WINDOW;
}

xcb_window_t X11CaptureCore::topLevel(xcb_window_t window) {
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, current), nullptr));
        if (!tree) return 0;
        if (tree->parent == tree->root || tree->parent == 0) return current;
        current = tree->parent;
    }
    return 0;
}

QList<xcb_window_t> X11CaptureCore::children() {
    QList<xcb_window_t> out;
    Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree) return out;
    const xcb_window_t* list = xcb_query_tree_children(tree.p);
    const int n = xcb_query_tree_children_length(tree.p);
    for (int i = 0; i < n; ++i)
        out.append(list[i]);
    return out;
}

QList<StackedWindow> X11CaptureCore::stack(const QRect& area) {
    QList<StackedWindow> out;
    const QList<xcb_window_t> all = children();
    QList<xcb_get_window_attributes_cookie_t> attributes;
    QList<xcb_get_geometry_cookie_t> geometries;
    for (xcb_window_t w : all) {
        attributes.append(xcb_get_window_attributes(m_c, w));
        geometries.append(xcb_get_geometry(m_c, w));
    }
    for (qsizetype i = 0; i < all.size(); ++i) {
        Freed<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(m_c, attributes[i], nullptr));
        Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, geometries[i], nullptr));
        if (!a || !g) continue; // gone meanwhile
        if (a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        if (!frame.intersects(area)) continue;
        out.append({all[i], frame, g->depth != 32, false});
    }
    // Forget windows that went (their numbers can come back for others).
    for (auto it = m_owners.begin(); it != m_owners.end();)
        it = all.contains(it.key()) ? std::next(it) : m_owners.erase(it);
    markOwners(out);
    return out;
}

// Ours: made by this process, or a window manager's frame around one of
// this process's windows. Unknown windows are asked all at once.
void X11CaptureCore::markOwners(QList<StackedWindow>& windows) {
    QList<xcb_window_t> unknown;
    for (const StackedWindow& w : windows)
        if (!m_owners.contains(w.window)) unknown.append(w.window);
    if (!unknown.isEmpty()) {
        QList<xcb_res_query_client_ids_cookie_t> pids;
        QList<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t w : unknown) {
            pids.append(askPid(m_c, w));
            trees.append(xcb_query_tree(m_c, w));
        }
        QList<std::pair<xcb_window_t, xcb_res_query_client_ids_cookie_t>> childPids;
        for (qsizetype i = 0; i < unknown.size(); ++i) {
            Freed<xcb_res_query_client_ids_reply_t> pid(xcb_res_query_client_ids_reply(m_c, pids[i], nullptr));
            Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, trees[i], nullptr));
            qint32 owner = pidOf(pid.p);
            if (owner == 0) owner = windowPid(m_c, unknown[i]); // no X-Resource: the window's own claim
            m_owners.insert(unknown[i], owner == m_ownPid);
            if (owner == m_ownPid || !tree) continue;
            const xcb_window_t* list = xcb_query_tree_children(tree.p);
            const int n = xcb_query_tree_children_length(tree.p);
            // A window manager's frame holds its decoration windows too
            // (openbox: a dozen and more), in any order beside the client.
            for (int k = 0; k < n && k < 64; ++k)
                childPids.append({unknown[i], askPid(m_c, list[k])});
        }
        for (const auto& [frame, cookie] : childPids) {
            Freed<xcb_res_query_client_ids_reply_t> pid(xcb_res_query_client_ids_reply(m_c, cookie, nullptr));
            if (pidOf(pid.p) == m_ownPid) m_owners.insert(frame, true);
        }
    }
    for (StackedWindow& w : windows)
        w.ours = m_owners.value(w.window);
}

bool X11CaptureCore::name(WindowSource& source) {
    if (source.pixmap) return true;
    if (!source.top) source.top = topLevel(source.window);
    if (!source.top) return false;
    redirect(source.top);
    Freed<xcb_get_geometry_reply_t> top(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, source.top), nullptr));
    Freed<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        m_c, xcb_translate_coordinates(m_c, source.window, source.top, 0, 0), nullptr));
    if (!top || !at) return false;
    // The pixmap holds the top-level's border too.
    source.offset = QPoint(at->dst_x + top->border_width, at->dst_y + top->border_width);
    const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
    Freed<xcb_generic_error_t> error(
        xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, source.top, pixmap)));
    if (error) return false; // unmapped, or gone
    source.pixmap = pixmap;
    return true;
}

void X11CaptureCore::forget(WindowSource& source) {
    if (source.pixmap && !broken()) xcb_free_pixmap(m_c, source.pixmap);
    source.pixmap = 0;
    source.top = 0;
}

WindowPixels X11CaptureCore::readWindow(WindowSource& source, QSize size) {
    if (!hasComposite()) return read({{source.window, QRect(QPoint(), size)}}).first();
    // A pixmap named before a resize or a new frame reads wrong or fails:
    // named once more then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!name(source)) return {};
        const WindowPixels pixels = read({{source.pixmap, QRect(source.offset, size)}}).first();
        if (pixels.data) return pixels;
        forget(source);
    }
    return {};
}

bool X11CaptureCore::ensureSegment(std::size_t bytes) {
    if (m_memory && m_segmentBytes >= bytes) return true;
    releaseSegment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_c);
    // Writable by the server: GetImage writes into it.
    Freed<xcb_generic_error_t> error(
        xcb_request_check(m_c, xcb_shm_attach_checked(m_c, segment, uint32_t(id), 0)));
    // Marked for removal once both sides hold it: it goes when both let go,
    // also if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(memory);
        m_shm = false; // a server that cannot reach our memory (remote)
        return false;
    }
    m_segmentId = id;
    m_memory = memory;
    m_segmentBytes = bytes;
    m_segment = segment;
    return true;
}

void X11CaptureCore::releaseSegment() {
    if (!m_memory) return;
    // Sent now: the server lets go of the memory as soon as it reads this.
    if (m_c && !xcb_connection_has_error(m_c)) {
        xcb_shm_detach(m_c, m_segment);
        xcb_flush(m_c);
    }
    shmdt(m_memory);
    m_memory = nullptr;
    m_segmentId = -1;
    m_segmentBytes = 0;
    m_segment = 0;
}

QList<WindowPixels> X11CaptureCore::read(const QList<Part>& parts) {
    std::size_t total = 0;
    QList<std::size_t> offsets;
    for (const Part& p : parts) {
        offsets.append(total);
        total += aligned(std::size_t(p.area.width()) * std::size_t(p.area.height()) * 4);
    }
    if (total == 0 || !hasShm() || !ensureSegment(total)) return readOverWire(parts);
    QList<xcb_shm_get_image_cookie_t> cookies;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        cookies.append(xcb_shm_get_image(m_c, p.drawable, int16_t(p.area.x()), int16_t(p.area.y()),
                                         uint16_t(p.area.width()), uint16_t(p.area.height()), ~0u,
                                         XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, uint32_t(offsets[i])));
    }
    QList<WindowPixels> out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(m_c, cookies[i], &error));
        std::free(error);
        const std::size_t bytes = std::size_t(p.area.width()) * std::size_t(p.area.height()) * 4;
        // Only 32-bit pixels (depth 24 or 32) are what the callers draw.
        if (!reply || reply->size < bytes || (reply->depth != 24 && reply->depth != 32)) {
            out.append(WindowPixels{});
            continue;
        }
        out.append(WindowPixels{static_cast<const std::uint8_t*>(m_memory) + offsets[i], p.area.width(),
                                p.area.height(), qsizetype(p.area.width()) * 4});
    }
    return out;
}

QList<WindowPixels> X11CaptureCore::readOverWire(const QList<Part>& parts) {
    QList<xcb_get_image_cookie_t> cookies;
    for (const Part& p : parts)
        cookies.append(xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, p.drawable, int16_t(p.area.x()),
                                     int16_t(p.area.y()), uint16_t(p.area.width()), uint16_t(p.area.height()), ~0u));
    QList<std::pair<std::size_t, bool>> placed;
    m_wire.clear();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_c, cookies[i], &error));
        std::free(error);
        const std::size_t bytes = std::size_t(p.area.width()) * std::size_t(p.area.height()) * 4;
        if (!reply || std::size_t(xcb_get_image_data_length(reply.p)) < bytes ||
            (reply->depth != 24 && reply->depth != 32)) {
            placed.append({0, false});
            continue;
        }
        placed.append({m_wire.size(), true});
        const std::uint8_t* data = xcb_get_image_data(reply.p);
        m_wire.insert(m_wire.end(), data, data + bytes);
    }
    QList<WindowPixels> out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!placed[i].second) {
            out.append(WindowPixels{});
            continue;
        }
        out.append(WindowPixels{m_wire.data() + placed[i].first, parts[i].area.width(), parts[i].area.height(),
                                qsizetype(parts[i].area.width()) * 4});
    }
    return out;
}

} // namespace Platform::Linux
