// Measures how fast the program's click-through overlay follows the window
// it is painted over: the probe raises and moves that window as a user's
// window manager would (requests on the client window, which the window
// manager carries out on its frame), and timestamps, from the root's
// structure notices, the frame's change and the overlay's answer (back
// directly above the frame; at the frame's new place). Prints one figure
// per round and the median and slowest; fails only when the overlay never
// follows within a generous deadline.
// With "drag" the probe instead drags the window by its title bar through
// XTest as a hand would (small steps 8 ms apart), and prints how far in
// time and in pixels the overlay trailed the frame at each of its moves;
// it fails only when the overlay does not end at the frame's last place.
// Usage: zephlet_overlay_probe WINDOW OVERLAY_PID [ROUNDS | drag]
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
#include <xcb/xtest.h>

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

struct Place {
    double at = 0;
    int x = 0, y = 0;
};

Geometry clientPlace(xcb_window_t window) {
    Reply<xcb_translate_coordinates_reply_t> r(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    return r ? Geometry{r->dst_x, r->dst_y} : Geometry{};
}

void fake(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
    xcb_flush(c);
}

// Reads the root's configure notices until `until`, keeping the frame's and
// the overlay's places.
void record(double until, xcb_window_t frame, xcb_window_t overlay, std::vector<Place>& frames,
            std::vector<Place>& overlays) {
    watch(until - now(), [&](const xcb_configure_notify_event_t& e, double at) {
        if (e.window == frame) frames.push_back({at, e.x, e.y});
        if (e.window == overlay) overlays.push_back({at, e.x, e.y});
        return false;
    });
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// A title-bar drag down and to the right; the overlay keeps its offset from
// the frame, so at each frame move it should be (or soon be) that offset
// away. Trailing time: from the frame's move until the overlay reached its
// place (0 when it was there first, as the follower leads a little).
int drag(xcb_window_t target, xcb_window_t frame, xcb_window_t overlay) {
    const Geometry f0 = geometry(frame), o0 = geometry(overlay), client = clientPlace(target);
    const int dx = o0.x - f0.x, dy = o0.y - f0.y;
    const int grabX = client.x + 150, grabY = (f0.y + client.y) / 2;
    std::vector<Place> frames, overlays;
    fake(XCB_MOTION_NOTIFY, 0, grabX, grabY);
    record(now() + 0.1, frame, overlay, frames, overlays);
    fake(XCB_BUTTON_PRESS, 1);
    record(now() + 0.1, frame, overlay, frames, overlays);
    constexpr int steps = 90, stepX = 4, stepY = 2;
    for (int i = 1; i <= steps; ++i) {
        fake(XCB_MOTION_NOTIFY, 0, grabX + stepX * i, grabY + stepY * i);
        record(now() + 0.008, frame, overlay, frames, overlays);
    }
    fake(XCB_BUTTON_RELEASE, 1);
    const double released = now();
    // The overlay settles at the frame's last place (the follower snaps there).
    bool settled = false;
    while (!settled && now() < released + 10) {
        record(now() + 0.1, frame, overlay, frames, overlays);
        const Geometry f = geometry(frame), o = geometry(overlay);
        settled = o.x - f.x == dx && o.y - f.y == dy && f.x != f0.x;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "the overlay at the frame's last place after the drag (%zu frame moves)",
                  frames.size());
    check(settled && !frames.empty(), "overlay.drag", detail);
    std::vector<double> trailMs, gapPx;
    for (const Place& f : frames) {
        if (f.x == f0.x && f.y == f0.y) continue;
        const int wantX = f.x + dx;
        double reached = -1;
        for (const Place& o : overlays)
            if (o.x >= wantX) {
                reached = o.at;
                break;
            }
        if (reached < 0) continue;
        trailMs.push_back(std::max(0.0, reached - f.at) * 1000);
        int shownX = o0.x;
        for (const Place& o : overlays)
            if (o.at <= f.at) shownX = o.x;
        gapPx.push_back(double(wantX - shownX));
    }
    if (!trailMs.empty()) {
        std::printf("figure drag.trail median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms over %zu frame moves "
                    "(goal 16.7 ms: one 60 Hz frame)\n",
                    percentile(trailMs, 0.5), percentile(trailMs, 0.9), percentile(trailMs, 1), trailMs.size());
        std::printf("figure drag.gap median %.0f px, most %.0f px behind the frame when it moved (negative: ahead)\n",
                    percentile(gapPx, 0.5), percentile(gapPx, 1));
    }
    std::printf("%s\n", failures == 0 ? "all passed" : "some failed");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW OVERLAY_PID [ROUNDS]\n", argv[0]);
        return 2;
    }
    const xcb_window_t target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const uint32_t pid = uint32_t(std::strtoul(argv[2], nullptr, 0));
    const bool dragging = argc > 3 && std::strcmp(argv[3], "drag") == 0;
    const int rounds = argc > 3 && !dragging ? std::atoi(argv[3]) : 10;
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
    if (dragging) {
        const int status = drag(target, frame, overlay);
        xcb_disconnect(c);
        return status;
    }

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
