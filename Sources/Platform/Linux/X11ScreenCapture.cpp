#include "Platform/Linux/X11ScreenCapture.h"

#include <QPainter>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "Foundation/QueueTask.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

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

struct TopWindow {
    xcb_window_t window = 0;
    QRect frame; // root pixels, border included (what its pixmap holds)
    uint8_t depth = 0;
};

} // namespace

struct X11ScreenCapture::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool redirected = false;
    std::optional<bool> shm; // whether MIT-SHM answers, once asked
    qint32 ownPid = qint32(::getpid());

    ~Connection() { close(); }
    void close() {
        if (c) xcb_disconnect(c);
        c = nullptr;
        redirected = false;
        shm.reset();
    }

    // Opens the connection (again after it broke) and redirects the root's
    // children once; false when the server or Composite is missing.
    bool open(QString* why) {
        if (c && xcb_connection_has_error(c)) close();
        if (!c) {
            int screenNumber = 0;
            c = xcb_connect(nullptr, &screenNumber);
            if (xcb_connection_has_error(c)) {
                close();
                *why = QStringLiteral("no X connection");
                return false;
            }
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
            for (int i = 0; i < screenNumber && it.rem; ++i)
                xcb_screen_next(&it);
            root = it.rem ? it.data->root : 0;
        }
        if (!redirected) {
            const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
            if (!ext || !ext->present) {
                *why = QStringLiteral("no Composite extension");
                return false;
            }
            Freed<xcb_composite_query_version_reply_t> version(
                xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
            // Automatic redirection: the server still draws the screen, and
            // every top-level window keeps its pixels in a pixmap of its own,
            // also where other windows (ours) cover it.
            Freed<xcb_generic_error_t> error(xcb_request_check(
                c, xcb_composite_redirect_subwindows_checked(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            if (error) {
                *why = QStringLiteral("Composite redirect refused (%1)").arg(error->error_code);
                return false;
            }
            redirected = true;
        }
        return true;
    }

    // The root's children bottom to top that are viewable and meet `area`.
    QList<TopWindow> stack(const QRect& area) {
        QList<TopWindow> out;
        Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.p);
        const int n = xcb_query_tree_children_length(tree.p);
        QList<xcb_get_window_attributes_cookie_t> attributes;
        QList<xcb_get_geometry_cookie_t> geometries;
        for (int i = 0; i < n; ++i) {
            attributes.append(xcb_get_window_attributes(c, children[i]));
            geometries.append(xcb_get_geometry(c, children[i]));
        }
        for (int i = 0; i < n; ++i) {
            Freed<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
            Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometries[i], nullptr));
            if (!a || !g) continue; // gone meanwhile
            if (a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
            const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
            if (!frame.intersects(area)) continue;
            out.append({children[i], frame, g->depth});
        }
        return out;
    }

    // Whether a top-level window is this process's, or a window manager's
    // frame around one of this process's windows.
    bool ours(xcb_window_t window) {
        if (windowPid(c, window) == ownPid) return true;
        Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.p);
        const int n = xcb_query_tree_children_length(tree.p);
        for (int i = 0; i < n && i < 8; ++i)
            if (windowPid(c, children[i]) == ownPid) return true;
        return false;
    }

    // Reads `area` through a shared memory segment made for this read and
    // removed after it (nothing is kept between captures); a null image
    // when MIT-SHM is missing or refuses.
    QImage readShared(xcb_drawable_t drawable, const QRect& area, uint8_t depth) {
        if (!shm) {
            const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
            shm = ext && ext->present;
        }
        if (!*shm) return {};
        const size_t bytes = size_t(area.width()) * size_t(area.height()) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return {};
        void* memory = shmat(id, nullptr, 0);
        // Marked for removal at once: it goes when both sides let go, also
        // if this process dies mid-read.
        shmctl(id, IPC_RMID, nullptr);
        if (memory == reinterpret_cast<void*>(-1)) return {};
        QImage out;
        const xcb_shm_seg_t segment = xcb_generate_id(c);
        Freed<xcb_generic_error_t> attachError(
            xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 1)));
        if (!attachError) {
            xcb_generic_error_t* error = nullptr;
            Freed<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                                  uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                &error));
            std::free(error);
            if (reply && reply->size >= bytes) {
                out = QImage(static_cast<const uchar*>(memory), area.width(), area.height(), area.width() * 4,
                             depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                          .copy();
            }
            xcb_shm_detach(c, segment);
        } else {
            shm = false; // a server that cannot reach our memory (remote)
        }
        shmdt(memory);
        return out;
    }

    // Reads `area` (in the drawable's own pixels) as an image; a null image
    // when the drawable is gone or the depth is not one we draw.
    QImage read(xcb_drawable_t drawable, const QRect& area, uint8_t depth) {
        if (depth != 24 && depth != 32) return {};
        // Large areas through shared memory: far fewer copies than a reply.
        if (qint64(area.width()) * area.height() >= 16384) {
            QImage shared = readShared(drawable, area, depth);
            if (!shared.isNull()) return shared;
        }
        xcb_generic_error_t* error = nullptr;
        Freed<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            &error));
        std::free(error);
        if (!image) return {};
        const int length = xcb_get_image_data_length(image.p);
        const qsizetype stride = qsizetype(area.width()) * 4;
        if ((depth != 24 && depth != 32) || length < stride * area.height()) return {};
        // 24-bit windows have no alpha; 32-bit ones hold premultiplied ARGB.
        QImage out(area.width(), area.height(), depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        const uint8_t* data = xcb_get_image_data(image.p);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(out.scanLine(y), data + y * stride, size_t(stride));
        return out;
    }

    // `area` (root pixels) composed from the other windows, bottom to top.
    // Sets `changed` when a window went away or the stack moved meanwhile.
    QImage compose(const QRect& area, bool* changed) {
        QImage canvas(area.size(), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        const QList<TopWindow> windows = stack(area);
        QList<xcb_window_t> seen;
        for (const TopWindow& w : windows) {
            seen.append(w.window);
            if (ours(w.window)) continue;
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            Freed<xcb_generic_error_t> error(
                xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, w.window, pixmap)));
            if (error) {
                *changed = true; // unmapped or gone since the walk
                continue;
            }
            const QRect part = w.frame.intersected(area);
            const QImage pixels = read(pixmap, part.translated(-w.frame.topLeft()), w.depth);
            xcb_free_pixmap(c, pixmap);
            if (pixels.isNull()) {
                *changed = true;
                continue;
            }
            painter.drawImage(part.topLeft() - area.topLeft(), pixels);
        }
        painter.end();
        QList<xcb_window_t> now;
        for (const TopWindow& w : stack(area))
            now.append(w.window);
        if (now != seen) *changed = true;
        return canvas;
    }
};

QRect x11PixelRect(const QRectF& rect, const QRectF& mainQtGeometry, double scale) {
    const QRectF qt = Coordinates::toQt(rect, mainQtGeometry);
    const QSize size = CaptureRules::pixelSize(rect, scale);
    return {int(std::lround(qt.x() * scale)), int(std::lround(qt.y() * scale)), size.width(), size.height()};
}

X11ScreenCapture::X11ScreenCapture()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("zephlet.capture"))),
      m_connection(std::make_shared<Connection>()) {}

X11ScreenCapture::~X11ScreenCapture() { stop(); }

void X11ScreenCapture::stop() {
    if (m_queue) m_queue->stop();
}

Task<CaptureResult> X11ScreenCapture::capture(QRectF rect, Screen screen, bool includingOurselves) {
    // Read on the main thread: the screens (QScreen is not thread-safe).
    if (!qtXcbConnection()) co_return CaptureResult::failedWith(CaptureFailure::unsupported, QStringLiteral("no X11"));
    const std::optional<Screen> found = CaptureRules::find(Platform::screens().screens(), screen);
    if (!found) co_return CaptureResult::failedWith(CaptureFailure::displayNotFound);
    const QRectF onScreen = rect.intersected(found->frame);
    if (onScreen.isEmpty() || CaptureRules::pixelSize(rect, found->scale).isEmpty())
        co_return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("empty rectangle"));
    const QRect area = x11PixelRect(rect, Platform::screens().mainQtGeometry(), found->scale);
    std::shared_ptr<Connection> connection = m_connection;
    auto work = [connection, area, includingOurselves]() -> CaptureResult {
        QString why;
        if (!connection->open(&why)) return CaptureResult::failedWith(CaptureFailure::failed, why);
        if (includingOurselves) {
            QImage image = connection->read(connection->root, area, 24);
            if (image.isNull()) return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("root image"));
            return {image, std::nullopt, {}};
        }
        for (int attempt = 0;; ++attempt) {
            bool changed = false;
            QImage image = connection->compose(area, &changed);
            if (xcb_connection_has_error(connection->c)) {
                connection->close();
                return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("X connection broke"));
            }
            // Taken once more when the stack changed under it.
            if (!changed || attempt == 1) return {image, std::nullopt, {}};
        }
    };
    try {
        co_return co_await runOn(*m_queue, std::move(work));
    } catch (const std::exception& e) {
        co_return CaptureResult::failedWith(CaptureFailure::failed, QString::fromUtf8(e.what()));
    }
}

} // namespace Platform::Linux
