#include "Platform/Linux/X11InputMonitor.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "Platform/KeyEvent.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// What the main thread keeps: the listeners and the last input's times.
struct X11InputMonitor::Hub {
    QList<std::pair<int, std::function<void(std::uint64_t)>>> modifierHandlers;
    struct MouseHandler {
        int id;
        bool moves;
        std::function<void(const MouseEvent&)> handler;
    };
    QList<MouseHandler> mouseHandlers;
    QList<std::pair<int, std::function<void(QPointF)>>> wheelHandlers;
    int next = 0;
    std::function<void()> changed;
    double keyDownAt = -std::numeric_limits<double>::infinity();
    double leftDownAt = -std::numeric_limits<double>::infinity();
    double rightDownAt = -std::numeric_limits<double>::infinity();
};

namespace {

QPointF programPoint(int rootX, int rootY) {
    double ratio = 1;
    if (qGuiApp && QGuiApplication::primaryScreen()) ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return Coordinates::fromQt(QPointF(rootX, rootY) / ratio, Platform::screens().mainQtGeometry());
}

double now() { return Platform::clock().monotonic(); }

} // namespace

class X11InputMonitor::Worker {
public:
    static std::unique_ptr<Worker> start(std::weak_ptr<Hub> hub) {
        const std::optional<Xi2Connection> xi2 = openXi2Connection();
        if (!xi2) return nullptr;
        return std::unique_ptr<Worker>(new Worker(xi2->connection, xi2->opcode, std::move(hub)));
    }

    ~Worker() {
        m_stop = true;
        if (m_wake[1] >= 0) {
            const char byte = 1;
            (void)!write(m_wake[1], &byte, 1);
        }
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_c);
        if (m_wake[0] >= 0) close(m_wake[0]);
        if (m_wake[1] >= 0) close(m_wake[1]);
    }

private:
    Worker(xcb_connection_t* c, std::uint8_t opcode, std::weak_ptr<Hub> hub)
        : m_c(c), m_opcode(opcode), m_hub(std::move(hub)) {
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
        m_root = rootWindow(m_c);
        readModifierKeys();
        select(false);
        const Pointer p = pointer();
        m_mask = p.mask;
        m_buttons = p.ok ? p.mask : kUnknown;
        m_thread = std::thread([this] { run(); });
    }

public:
    // The pointer's buttons (X11 mask) as of the last raw event, without
    // asking the server; kUnknown when the pointer could not be read.
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
    std::uint32_t buttons() const { return m_buttons.load(); }

    // Raw keys and buttons always; motion only while someone wants moves.
    // (xcb connections may be used from several threads.)
    void select(bool moves) {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                   XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                   (moves ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u)};
        xcb_input_xi_select_events(m_c, m_root, 1, &mask.head);
        xcb_flush(m_c);
    }

private:
    struct Pointer {
        std::uint16_t mask = 0;
        int x = 0;
        int y = 0;
        bool ok = false;
    };
    Pointer pointer() {
        Pointer p;
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        if (!reply) return p;
        p = {reply->mask, reply->root_x, reply->root_y, true};
        std::free(reply);
        return p;
    }

    // The keys bound to a modifier (Shift, Lock, Control, Mod1 to Mod5).
    // Their presses change the modifiers and are no key downs: a modifier
    // held to start something (Alt for the peek) must not count as the
    // other input that would interrupt it, whichever of the program's own
    // key event and this raw event comes first.
    void readModifierKeys() {
        m_modifierKeys.reset();
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        if (!reply) return;
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply);
        const int count = xcb_get_modifier_mapping_keycodes_length(reply);
        for (int i = 0; i < count; ++i)
            if (keys[i] != 0) m_modifierKeys.set(keys[i]);
        std::free(reply);
    }

    // Runs on the main thread with the hub, if it is still there.
    template <typename F> void post(F work) {
        std::weak_ptr<Hub> hub = m_hub;
        Platform::scheduler().post([hub, work = std::move(work)] {
            if (auto h = hub.lock()) work(*h);
        });
    }

    void modifiersMayHaveChanged() {
        const Pointer p = pointer();
        if (!p.ok) return;
        const std::uint16_t keys = p.mask & 0x00FF; // without the buttons
        m_buttons = p.mask;
        if (keys == (m_mask & 0x00FF)) {
            m_mask = p.mask;
            return;
        }
        m_mask = p.mask;
        const std::uint64_t flags = flagsForMask(p.mask);
        post([flags](Hub& hub) {
            const auto handlers = hub.modifierHandlers;
            for (const auto& h : handlers) h.second(flags);
        });
    }

    void mouse(MouseKind kind) {
        const Pointer p = pointer();
        if (!p.ok) return;
        m_mask = p.mask;
        m_buttons = p.mask;
        const int x = p.x;
        const int y = p.y;
        post([kind, x, y](Hub& hub) {
            const double t = now();
            if (kind == MouseKind::leftDown) hub.leftDownAt = t;
            if (kind == MouseKind::rightDown) hub.rightDownAt = t;
            const MouseEvent event{kind, programPoint(x, y)};
            const bool move = kind == MouseKind::moved || kind == MouseKind::leftDragged;
            const auto handlers = hub.mouseHandlers;
            for (const auto& h : handlers)
                if (h.moves || !move) h.handler(event);
        });
    }

    // A wheel turn: one report per notch, with the pointer's place.
    void wheel() {
        const Pointer p = pointer();
        if (!p.ok) return;
        const int x = p.x;
        const int y = p.y;
        post([x, y](Hub& hub) {
            const QPointF at = programPoint(x, y);
            const auto handlers = hub.wheelHandlers;
            for (const auto& h : handlers) h.second(at);
        });
    }

    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
            const auto* notice = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (notice->request == XCB_MAPPING_MODIFIER) readModifierKeys();
            return;
        }
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return;
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (ge->extension != m_opcode) return;
        switch (ge->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS: {
            const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
            if (!m_modifierKeys.test(raw->detail & 0xFF)) post([](Hub& hub) { hub.keyDownAt = now(); });
            modifiersMayHaveChanged();
            break;
        }
        case XCB_INPUT_RAW_KEY_RELEASE: modifiersMayHaveChanged(); break;
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            if (raw->detail == 1) mouse(MouseKind::leftDown);
            if (raw->detail == 3) mouse(MouseKind::rightDown);
            if (raw->detail >= 4 && raw->detail <= 7) wheel();
            break;
        }
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const auto* raw = reinterpret_cast<xcb_input_raw_button_release_event_t*>(event);
            if (raw->detail == 1) mouse(MouseKind::leftUp);
            break;
        }
        case XCB_INPUT_RAW_MOTION: m_motionPending = true; break;
        default: break;
        }
    }

    static double seconds() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }

    void run() {
        constexpr double motionInterval = 1.0 / 60;
        double lastMotion = 0;
        while (!m_stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                handle(event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_c)) break; // the display went away
            int timeout = -1;
            if (m_motionPending) {
                const double wait = lastMotion + motionInterval - seconds();
                if (wait <= 0) {
                    m_motionPending = false;
                    lastMotion = seconds();
                    motion();
                    continue;
                }
                timeout = int(std::ceil(wait * 1000));
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(fds, m_wake[0] >= 0 ? 2 : 1, timeout);
        }
    }

    // One report of where the pointer is now, dragging or not.
    void motion() {
        const Pointer p = pointer();
        mouse((p.mask & XCB_BUTTON_MASK_1) ? MouseKind::leftDragged : MouseKind::moved);
    }

    xcb_connection_t* m_c;
    std::uint8_t m_opcode;
    std::weak_ptr<Hub> m_hub;
    xcb_window_t m_root = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Reading thread only.
    std::uint16_t m_mask = 0;
    bool m_motionPending = false;
    std::bitset<256> m_modifierKeys;
    std::atomic<std::uint32_t> m_buttons{kUnknown};
};

X11InputMonitor::X11InputMonitor() : m_hub(std::make_shared<Hub>()) {}

X11InputMonitor::~X11InputMonitor() { stop(); }

void X11InputMonitor::stop() { m_worker.reset(); }

std::uint64_t X11InputMonitor::flagsForMask(std::uint16_t mask) {
    std::uint64_t out = 0;
    if (mask & XCB_MOD_MASK_LOCK) out |= KeyFlags::capsLock;
    if (mask & XCB_MOD_MASK_SHIFT) out |= KeyFlags::shift;
    if (mask & XCB_MOD_MASK_CONTROL) out |= KeyFlags::command;
    if (mask & XCB_MOD_MASK_1) out |= KeyFlags::option;
    if (mask & XCB_MOD_MASK_4) out |= KeyFlags::control;
    return out;
}

void X11InputMonitor::listenersChanged() {
    const bool wanted = !m_hub->modifierHandlers.isEmpty() || !m_hub->mouseHandlers.isEmpty() ||
                        !m_hub->wheelHandlers.isEmpty();
    const bool moves = std::any_of(m_hub->mouseHandlers.begin(), m_hub->mouseHandlers.end(),
                                   [](const Hub::MouseHandler& h) { return h.moves; });
    if (wanted && !m_worker) m_worker = Worker::start(m_hub);
    if (!wanted) m_worker.reset();
    if (m_worker && moves != m_moves) m_worker->select(moves);
    m_moves = m_worker && moves;
}

Subscription X11InputMonitor::onModifiers(std::function<void(std::uint64_t)> handler) {
    const int id = m_hub->next++;
    m_hub->modifierHandlers.append({id, std::move(handler)});
    listenersChanged();
    return Subscription([this, weak = std::weak_ptr<Hub>(m_hub), id] {
        auto hub = weak.lock();
        if (!hub) return;
        hub->modifierHandlers.removeIf([id](const auto& h) { return h.first == id; });
        listenersChanged();
    });
}

Subscription X11InputMonitor::onMouse(std::function<void(const MouseEvent&)> handler, bool moves) {
    const int id = m_hub->next++;
    m_hub->mouseHandlers.append({id, moves, std::move(handler)});
    listenersChanged();
    return Subscription([this, weak = std::weak_ptr<Hub>(m_hub), id] {
        auto hub = weak.lock();
        if (!hub) return;
        hub->mouseHandlers.removeIf([id](const auto& h) { return h.id == id; });
        listenersChanged();
    });
}

Subscription X11InputMonitor::onWheel(std::function<void(QPointF)> handler) {
    if (!handler) return {};
    const int id = m_hub->next++;
    m_hub->wheelHandlers.append({id, std::move(handler)});
    listenersChanged();
    return Subscription([this, weak = std::weak_ptr<Hub>(m_hub), id] {
        auto hub = weak.lock();
        if (!hub) return;
        hub->wheelHandlers.removeIf([id](const auto& h) { return h.first == id; });
        listenersChanged();
    });
}

std::uint64_t X11InputMonitor::currentModifiers() const {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return 0;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr);
    if (!reply) return 0;
    const std::uint64_t flags = flagsForMask(reply->mask);
    std::free(reply);
    return flags;
}

std::uint32_t X11InputMonitor::pressedButtons() const {
    // While the raw events are read, every press and release updates the
    // buttons there: a window tracker asking several times a second costs
    // no wait for the server.
    std::uint32_t mask = m_worker ? m_worker->buttons() : Worker::kUnknown;
    if (mask == Worker::kUnknown) {
        xcb_connection_t* c = qtXcbConnection();
        if (!c) return 0;
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr);
        if (!reply) return 0;
        mask = reply->mask;
        std::free(reply);
    }
    std::uint32_t out = 0;
    if (mask & XCB_BUTTON_MASK_1) out |= leftButton;
    if (mask & XCB_BUTTON_MASK_3) out |= rightButton;
    return out;
}

bool X11InputMonitor::pointerHeldElsewhere() const {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return false;
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, rootWindow(c), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr);
    if (!reply) return false;
    const std::uint8_t status = reply->status;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

double X11InputMonitor::secondsSinceKeyDown() const { return now() - m_hub->keyDownAt; }
double X11InputMonitor::secondsSinceLeftMouseDown() const { return now() - m_hub->leftDownAt; }
double X11InputMonitor::secondsSinceRightMouseDown() const { return now() - m_hub->rightDownAt; }

} // namespace Platform::Linux
