// Measures how fast the program's click-through overlay follows the window
// it is painted over: the probe raises and moves that window as a user's
// window manager would (requests on the client window, which the window
// manager carries out on its frame), and timestamps, from the root's
// structure notices, the frame's change and the overlay's answer (back
// directly above the frame; at the frame's new place). Prints one figure
// per round and the median and slowest; fails only when the overlay never
// follows within a generous deadline.
// Usage: zephlet_overlay_probe WINDOW OVERLAY_PID [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

xcb_connection_t* c = nullptr;
xcb_window_t root = 0;
int failures = 0;

void check(bool ok, const char* name, const char* detail = "") {
    if (!ok) ++failures;
    std::printf("%s %s %s\n", ok ? "ok" : "FAILED", name, detail);
    std::fflush(stdout);
}

xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_NONE;
}

xcb_window_t topLevel(xcb_window_t window) {
    for (int depth = 0; depth < 16 && window != 0; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return 0;
        if (tree->parent == root || tree->parent == 0) return window;
        window = tree->parent;
    }
    return 0;
}

std::vector<xcb_window_t> stack() {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// The program's viewable override-redirect window directly above `frame`.
xcb_window_t overlayAbove(xcb_window_t frame, uint32_t pid) {
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const std::vector<xcb_window_t> all = stack();
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] != frame) continue;
        const xcb_window_t above = all[i + 1];
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, above), nullptr));
        if (!a || !a->override_redirect || a->map_state != XCB_MAP_STATE_VIEWABLE) return 0;
        Reply<xcb_get_property_reply_t> p(
            xcb_get_property_reply(c, xcb_get_property(c, 0, above, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!p || xcb_get_property_value_length(p.get()) != 4) return 0;
        return *static_cast<const uint32_t*>(xcb_get_property_value(p.get())) == pid ? above : 0;
    }
    return 0;
}

struct Geometry {
    int x = 0, y = 0;
};

Geometry geometry(xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    return g ? Geometry{g->x, g->y} : Geometry{};
}

// Reads the root's structure notices until `seen` says done or time runs
// out; `seen` gets each configure notice and its arrival time.
bool watch(double seconds, const std::function<bool(const xcb_configure_notify_event_t&, double)>& seen) {
    const double end = now() + seconds;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const double at = now();
            bool done = false;
            if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (e->event == root) done = seen(*e, at);
            }
            std::free(event);
            if (done) return true;
        }
        if (xcb_connection_has_error(c)) return false;
        const double left = end - now();
        if (left <= 0) return false;
        ::poll(&fd, 1, int(left * 1000) + 1);
    }
}

void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c))
        std::free(event);
}

void pause(double seconds) {
    const timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&ts, nullptr);
}

void report(const char* name, std::vector<double> ms, double goal) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("figure %s median %.1f ms, slowest %.1f ms, fastest %.1f ms over %zu rounds (goal %.0f ms)\n", name,
                ms[ms.size() / 2], ms.back(), ms.front(), ms.size(), goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW OVERLAY_PID [ROUNDS]\n", argv[0]);
        return 2;
    }
    const xcb_window_t target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const uint32_t pid = uint32_t(std::strtoul(argv[2], nullptr, 0));
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 10;
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t frame = topLevel(target);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    xcb_window_t overlay = 0;
    const double found = now() + 10;
    while ((overlay = overlayAbove(frame, pid)) == 0 && now() < found)
        pause(0.05);
    check(overlay != 0, "overlay.above", "the program's overlay is directly above the window's frame");
    if (overlay == 0) return 1;

    std::vector<double> raiseMs, raiseTotalMs;
    for (int i = 0; i < rounds; ++i) {
        // Varied pauses, so no round is in step with a timer of the program.
        pause(0.13 + 0.037 * i);
        drain();
        const double asked = now();
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, target, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(c);
        double raised = 0, back = 0;
        const bool ok = watch(10, [&](const xcb_configure_notify_event_t& e, double at) {
            if (e.window == frame && raised == 0) raised = at;
            if (e.window == overlay && raised != 0 && e.above_sibling == frame) back = at;
            return back != 0;
        });
        if (!ok) {
            check(false, "overlay.raise",
                  raised == 0 ? "the window manager did not raise the window"
                              : "the overlay did not come back above the raised window");
            continue;
        }
        raiseMs.push_back((back - raised) * 1000);
        raiseTotalMs.push_back((back - asked) * 1000);
        std::printf("raise %d: frame raised after %.1f ms, overlay above it %.1f ms later\n", i,
                    (raised - asked) * 1000, (back - raised) * 1000);
    }
    const std::vector<xcb_window_t> order = stack();
    const auto at = std::find(order.begin(), order.end(), frame);
    check(at != order.end() && at + 1 != order.end() && *(at + 1) == overlay, "overlay.raise",
          "directly above the window after the raises");

    const Geometry start = geometry(frame), overlayStart = geometry(overlay);
    const int dx = overlayStart.x - start.x, dy = overlayStart.y - start.y;
    std::vector<double> moveMs;
    for (int i = 0; i < rounds; ++i) {
        pause(0.11 + 0.029 * i);
        drain();
        const Geometry g = geometry(frame);
        const int32_t to[] = {g.x + (i % 2 ? -37 : 37), g.y + (i % 2 ? -23 : 23)};
        xcb_configure_window(c, target, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
        xcb_flush(c);
        double moved = 0, followed = 0;
        int fx = 0, fy = 0;
        const bool ok = watch(10, [&](const xcb_configure_notify_event_t& e, double at) {
            if (e.window == frame && (e.x != g.x || e.y != g.y)) {
                if (moved == 0) moved = at;
                fx = e.x;
                fy = e.y;
            }
            if (e.window == overlay && moved != 0 && e.x - fx == dx && e.y - fy == dy) followed = at;
            return followed != 0;
        });
        if (!ok) {
            check(false, "overlay.move",
                  moved == 0 ? "the window manager did not move the window"
                             : "the overlay did not follow the moved window");
            continue;
        }
        moveMs.push_back((followed - moved) * 1000);
        std::printf("move %d: overlay at the frame's new place %.1f ms after it\n", i, (followed - moved) * 1000);
    }
    report("raise.behind_frame", raiseMs, 500);
    report("raise.from_request", raiseTotalMs, 500);
    report("move.behind_frame", moveMs, 100);
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    xcb_disconnect(c);
    return failures == 0 ? 0 : 1;
}
