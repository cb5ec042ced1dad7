#include "Platform/Linux/X11Desktop.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include "Platform/Linux/AccessibilityBusStatus.h"
#include "Platform/Linux/ExecutableStamp.h"
#include "Platform/Linux/InputMethodEngines.h"
#include "Platform/Linux/X11ActivationWatch.h"
#include "Platform/Linux/X11WindowEvents.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"
#include "Platform/WindowWatch.h"

namespace Platform::Linux {

namespace {

xcb_connection_t* connection() { return qtXcbConnection(); }
xcb_atom_t atom(xcb_connection_t* c, const char* name) { return internAtom(c, name); }
QByteArray property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    return windowProperty(c, w, name, type);
}

QList<quint32> windowsIn(const QByteArray& bytes) {
    QList<quint32> out;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        quint32 w;
        memcpy(&w, bytes.constData() + i, 4);
        out.append(w);
    }
    return out;
}

QString processName(qint32 pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}


// The server answers in device pixels; Qt's coordinates (and so the
// screens' frames) are those divided by its device pixel ratio, which on
// X11 is one for the whole desktop (QT_SCALE_FACTOR, for one).
QRectF qtFromPixels(const QRectF& pixels) {
    const double ratio = qGuiApp && QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->devicePixelRatio()
                             : 1.0;
    if (!(ratio > 0) || ratio == 1.0) return pixels;
    return {pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio};
}

} // namespace

// The activation notices: one watch of the active window for all
// subscribers, and the application last reported in front.
struct X11Desktop::Activation {
    std::unique_ptr<X11ActivationWatch> watch;
    std::map<int, std::function<void()>> handlers;
    int nextID = 0;
    qint32 front = 0;
};

X11Desktop::X11Desktop() = default;
X11Desktop::~X11Desktop() = default;

Subscription X11Desktop::onActivation(std::function<void()> handler) {
    if (!onX11() || !handler) return {};
    if (!m_activation) {
        m_activation = std::make_shared<Activation>();
        const auto front = frontmostApplication();
        m_activation->front = front ? front->pid : 0;
        std::weak_ptr<Activation> weak = m_activation;
        m_activation->watch = std::make_unique<X11ActivationWatch>([this, weak] {
            auto activation = weak.lock();
            if (!activation) return;
            const auto now = frontmostApplication();
            const qint32 pid = now ? now->pid : 0;
            if (pid == activation->front || pid == 0) return;
            activation->front = pid;
            // Outside Qt's event dispatch, in order, to whoever still listens.
            for (const auto& entry : activation->handlers) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak, id = entry.first] {
                        auto alive = weak.lock();
                        if (!alive) return;
                        const auto it = alive->handlers.find(id);
                        if (it != alive->handlers.end()) {
                            auto call = it->second; // the handler may cancel itself
                            call();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    const int id = m_activation->nextID++;
    m_activation->handlers.emplace(id, std::move(handler));
    std::weak_ptr<Activation> weak = m_activation;
    return Subscription([weak, id] {
        if (auto activation = weak.lock()) activation->handlers.erase(id);
    });
}

bool X11Desktop::onX11() { return connection() != nullptr; }

AccessibilityBusStatus& X11Desktop::accessibilityBus() const {
    if (!m_a11y) m_a11y = std::make_unique<AccessibilityBusStatus>();
    return *m_a11y;
}

bool X11Desktop::accessibilityTrusted() const { return onX11() && accessibilityBus().enabled(); }

bool X11Desktop::accessibilityAvailable() const { return accessibilityBus().available(); }

// Off X11 trust is false for good, whatever the bus says.
bool X11Desktop::accessibilityKnown() const { return !onX11() || accessibilityBus().known(); }

void X11Desktop::requestAccessibility() { accessibilityBus().enable(); }

qint32 X11Desktop::currentProcessID() const { return qint32(::getpid()); }

QString X11Desktop::bundleIDForClass(const QString& windowClass) {
    static const std::map<QString, QString> known = {
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-unstable"), QStringLiteral("com.google.Chrome.canary")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("opera"), QStringLiteral("com.operasoftware.Opera")},
        {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("chromium"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium")},
        {QStringLiteral("thunderbird"), QStringLiteral("org.mozilla.thunderbird")},
    };
    auto it = known.find(windowClass.toLower());
    return it != known.end() ? it->second : windowClass;
}

namespace {

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// A reply, or none; an error (the window went meanwhile) is taken here
// rather than left to Qt's event queue, which would warn about it.
template <typename T, typename Cookie>
Reply<T> answer(xcb_connection_t* c, T* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> out(read(c, cookie, &error));
    free(error);
    return out;
}

QByteArray propertyBytes(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const Reply<xcb_get_property_reply_t> reply = answer(c, xcb_get_property_reply, cookie);
    if (!reply) return {};
    const int length = xcb_get_property_value_length(reply.get());
    return length > 0 ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length) : QByteArray();
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    return xcb_get_property(c, 0, w, name, type, 0, 16384);
}

const std::pair<const char*, X11Desktop::TypeName> kTypeNames[] = {
    {"_NET_WM_WINDOW_TYPE_NORMAL", X11Desktop::TypeName::normal},
    {"_NET_WM_WINDOW_TYPE_DIALOG", X11Desktop::TypeName::dialog},
    {"_NET_WM_WINDOW_TYPE_UTILITY", X11Desktop::TypeName::utility},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", X11Desktop::TypeName::toolbar},
    {"_NET_WM_WINDOW_TYPE_SPLASH", X11Desktop::TypeName::splash},
    {"_NET_WM_WINDOW_TYPE_DOCK", X11Desktop::TypeName::dock},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", X11Desktop::TypeName::desktop},
    {"_NET_WM_WINDOW_TYPE_MENU", X11Desktop::TypeName::menu},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", X11Desktop::TypeName::menu},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", X11Desktop::TypeName::menu},
    {"_NET_WM_WINDOW_TYPE_COMBO", X11Desktop::TypeName::menu},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", X11Desktop::TypeName::tooltip},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", X11Desktop::TypeName::notification},
    {"_NET_WM_WINDOW_TYPE_DND", X11Desktop::TypeName::tooltip},
};

// The questions asked about one window, answered together.
struct Asked {
    xcb_window_t window = 0;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_property_cookie_t types{}, states{}, extents{}, desktop{}, netPid{}, windowClass{}, title{}, opacity{};
    xcb_res_query_client_ids_cookie_t owner{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t place{};
};

// The server knows which client made the window; the client's own
// property could say anything.
qint32 serverPid(xcb_connection_t* c, const Asked& asked) {
    if (const Reply<xcb_res_query_client_ids_reply_t> reply = answer(c, xcb_res_query_client_ids_reply, asked.owner)) {
        for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return qint32(*xcb_res_client_id_value_value(it.data));
        }
    }
    return 0;
}

} // namespace

QList<std::optional<X11Desktop::Client>> X11Desktop::clientsFor(const QList<quint32>& windows, bool anyState) const {
    QList<std::optional<Client>> out;
    xcb_connection_t* c = connection();
    const xcb_window_t root = c ? rootWindow(c) : 0;
    if (!c || !root) {
        out.resize(windows.size());
        return out;
    }
    // The list is read several times a second while a window is watched:
    // every question about every window first, then the answers, so the
    // whole list costs one wait for the server instead of a dozen per
    // window.
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE"), stateAtom = atom(c, "_NET_WM_STATE"),
                     extentsAtom = atom(c, "_NET_FRAME_EXTENTS"), desktopAtom = atom(c, "_NET_WM_DESKTOP"),
                     pidAtom = atom(c, "_NET_WM_PID"), nameAtom = atom(c, "_NET_WM_NAME"),
                     utf8 = atom(c, "UTF8_STRING"), opacityAtom = atom(c, "_NET_WM_WINDOW_OPACITY"),
                     aboveAtom = atom(c, "_NET_WM_STATE_ABOVE"), hiddenAtom = atom(c, "_NET_WM_STATE_HIDDEN");
    Atoms atoms;
    atoms.above = aboveAtom;
    atoms.hidden = hiddenAtom;
    for (const auto& [text, value] : kTypeNames) atoms.types.emplace_back(atom(c, text), value);
    const xcb_get_property_cookie_t currentAsked = ask(c, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    std::vector<Asked> asked;
    asked.reserve(std::size_t(windows.size()));
    for (const quint32 window : windows) {
        Asked a;
        a.window = window;
        if (window != 0) {
            a.attributes = xcb_get_window_attributes(c, window);
            a.types = ask(c, window, typeAtom, XCB_ATOM_ATOM);
            a.states = ask(c, window, stateAtom, XCB_ATOM_ATOM);
            a.extents = ask(c, window, extentsAtom, XCB_ATOM_CARDINAL);
            a.desktop = ask(c, window, desktopAtom, XCB_ATOM_CARDINAL);
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            a.owner = xcb_res_query_client_ids(c, 1, &spec);
            a.netPid = ask(c, window, pidAtom, XCB_ATOM_CARDINAL);
            a.windowClass = ask(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            a.title = ask(c, window, nameAtom, utf8);
            a.opacity = ask(c, window, opacityAtom, XCB_ATOM_CARDINAL);
            a.geometry = xcb_get_geometry(c, window);
            a.place = xcb_translate_coordinates(c, window, root, 0, 0);
        }
        asked.push_back(a);
    }
    xcb_flush(c);
    const QByteArray current = propertyBytes(c, currentAsked);
    out.reserve(windows.size());
    for (const Asked& a : asked) {
        if (a.window == 0) {
            out.append(std::nullopt);
            continue;
        }
        // Every answer is taken, used or not, so none is left waiting.
        const Reply<xcb_get_window_attributes_reply_t> attributes =
            answer(c, xcb_get_window_attributes_reply, a.attributes);
        WindowAnswers w;
        w.window = a.window;
        w.currentDesktop = current;
        w.types = propertyBytes(c, a.types);
        w.states = propertyBytes(c, a.states);
        w.extents = propertyBytes(c, a.extents);
        w.desktop = propertyBytes(c, a.desktop);
        w.serverPid = serverPid(c, a);
        w.claimedPid = propertyBytes(c, a.netPid);
        w.windowClass = propertyBytes(c, a.windowClass);
        w.title = propertyBytes(c, a.title);
        w.opacity = propertyBytes(c, a.opacity);
        const Reply<xcb_get_geometry_reply_t> geometry = answer(c, xcb_get_geometry_reply, a.geometry);
        const Reply<xcb_translate_coordinates_reply_t> place = answer(c, xcb_translate_coordinates_reply, a.place);
        if (!attributes) { // no such window
            out.append(std::nullopt);
            continue;
        }
        w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        w.overrideRedirect = attributes->override_redirect;
        if (geometry && place) w.frame = QRectF(place->dst_x, place->dst_y, geometry->width, geometry->height);
        out.append(clientFrom(w, atoms, anyState));
    }
    return out;
}

std::optional<X11Desktop::Client> X11Desktop::clientFrom(const WindowAnswers& w, const Atoms& atoms, bool anyState) {
    if (!w.viewable && !anyState) return std::nullopt;
    const QList<quint32> types = windowsIn(w.types);
    const QList<quint32> states = windowsIn(w.states);
    const QList<quint32> extents = windowsIn(w.extents);
    const QList<quint32> desktop = windowsIn(w.desktop);
    const QList<quint32> current = windowsIn(w.currentDesktop);
    const QList<quint32> opacity = windowsIn(w.opacity);
    Client client;
    QList<TypeName> typeNames;
    for (const quint32 type : types) {
        TypeName name = TypeName::other;
        for (const auto& [known, value] : atoms.types)
            if (type == known) {
                name = value;
                break;
            }
        typeNames.append(name);
    }
    const Kind kind = kindOf(typeNames, states.contains(atoms.above), w.overrideRedirect);
    client.layer = kind.layer;
    client.desktopPart = kind.desktopPart;
    if (extents.size() == 4 && extents[0] < 1000 && extents[1] < 1000 && extents[2] < 1000 && extents[3] < 1000)
        client.extents = QMarginsF(extents[0], extents[2], extents[1], extents[3]);
    const bool onCurrentDesktop =
        desktop.isEmpty() || current.isEmpty() || desktop[0] == 0xFFFFFFFFu || desktop[0] == current[0];
    client.onScreen = w.viewable && !states.contains(atoms.hidden) && onCurrentDesktop;
    client.window = w.window;
    qint32 pid = w.serverPid;
    if (pid <= 0 && w.claimedPid.size() >= 4) memcpy(&pid, w.claimedPid.constData(), 4);
    client.pid = pid > 0 ? pid : 0;
    // WM_CLASS holds the instance and the class, each NUL-terminated.
    const QList<QByteArray> cls = w.windowClass.split('\0');
    client.windowClass = QString::fromUtf8(cls.size() > 1 && !cls[1].isEmpty() ? cls[1] : cls.value(0));
    client.title = QString::fromUtf8(w.title);
    // The window's own opacity (0 to 0xFFFFFFFF); absent: fully shown.
    if (!opacity.isEmpty()) client.alpha = double(opacity[0]) / double(0xFFFFFFFFu);
    if (w.frame) client.qtFrame = *w.frame;
    return client;
}

std::optional<X11Desktop::Client> X11Desktop::clientFor(quint32 window, bool anyState) const {
    if (!connection() || !window) return std::nullopt;
    return clientsFor({window}, anyState).value(0);
}

QList<X11Desktop::Client> X11Desktop::clients() const {
    QList<Client> out;
    xcb_connection_t* c = connection();
    if (!c) return out;
    QList<quint32> windows =
        windowsIn(property(c, rootWindow(c), atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    // The list runs bottom to top.
    std::reverse(windows.begin(), windows.end());
    for (const std::optional<Client>& client : clientsFor(windows, false))
        if (client) out.append(*client);
    return out;
}

RunningApplication X11Desktop::applicationFor(const Client& client) const {
    // The window list is read several times a second while a window is
    // watched; a process's name is read from /proc once in a while.
    const double now = Platform::clock().monotonic();
    auto known = m_processNames.find(client.pid);
    if (known == m_processNames.end() || now - known->second.first > kProcessNameSeconds) {
        if (m_processNames.size() > 256) m_processNames.clear();
        known = m_processNames.insert_or_assign(client.pid, std::make_pair(now, processName(client.pid))).first;
    }
    QString name = known->second.second;
    if (name.isEmpty()) name = client.windowClass;
    return RunningApplication{client.pid, bundleIDForClass(client.windowClass), name};
}

QList<RunningApplication> X11Desktop::runningApplications() const {
    QList<RunningApplication> out;
    const qint32 own = currentProcessID();
    out.append(RunningApplication{own, QStringLiteral("com.zephlet.mac"), QStringLiteral("Zephlet")});
    QSet<qint32> seen{own};
    for (const Client& client : clients()) {
        if (client.pid <= 0 || seen.contains(client.pid)) continue;
        seen.insert(client.pid);
        out.append(applicationFor(client));
    }
    return out;
}

std::optional<QString> X11Desktop::applicationVersion(qint32 pid) const { return executableStamp(pid); }

std::optional<RunningApplication> X11Desktop::frontmostApplication() const {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const xcb_window_t active = activeWindow(c);
    if (active == 0) return std::nullopt;
    const qint32 own = currentProcessID();
    const std::optional<Client> client = clientFor(active);
    if (client && client->pid != own) {
        m_lastForeign = client->window;
        return applicationFor(*client);
    }
    if (windowPid(c, active) != own) return std::nullopt;
    // Our own window (the bar) has the keyboard: the application the user
    // works in is still the one that had it last, or else the foreign one
    // on top.
    if (const std::optional<Client> last = clientFor(m_lastForeign); last && last->pid != own && last->pid > 0)
        return applicationFor(*last);
    for (const Client& other : clients())
        if (other.pid != own && other.pid > 0) return applicationFor(other);
    return RunningApplication{own, QStringLiteral("com.zephlet.mac"), QStringLiteral("Zephlet")};
}

std::optional<bool> X11Desktop::keyboardIsOwn() const {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus) return std::nullopt;
    xcb_window_t window = focus->focus;
    free(focus);
    const qint32 own = currentProcessID();
    // The focus may sit on a child of the top-level window that carries
    // the process id; a few steps up reach it.
    for (int depth = 0; depth < 4 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (windowPid(c, window) == own) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) break;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == XCB_NONE || parent == root) break;
        window = parent;
    }
    return false;
}

bool X11Desktop::requestActivation(qint32 pid) {
    xcb_connection_t* c = connection();
    if (!c || pid <= 0) return false;
    xcb_window_t target = 0;
    for (const Client& client : clients())
        if (client.pid == pid) {
            if (client.onScreen) {
                target = client.window;
                break;
            }
            if (target == 0) target = client.window;
        }
    if (target == 0) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source indication: a pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

WindowInfo X11Desktop::infoFor(const Client& client) const {
    WindowInfo info;
    info.number = client.window;
    info.ownerPid = client.pid;
    info.ownerName = applicationFor(client).name;
    info.title = client.title;
    const QRectF mainQt = Platform::screens().mainQtGeometry();
    info.frame = Coordinates::fromQt(qtFromPixels(client.qtFrame), mainQt);
    if (!client.extents.isNull()) info.outerFrame = Coordinates::fromQt(qtFromPixels(client.qtFrame + client.extents), mainQt);
    info.layer = client.layer;
    info.desktopPart = client.desktopPart;
    info.onScreen = client.onScreen;
    info.alpha = client.alpha;
    return info;
}

QList<WindowInfo> X11Desktop::onScreenWindows() const {
    const qint32 own = currentProcessID();
    QList<WindowInfo> out = ownWindows(own, QStringLiteral("Zephlet"));
    for (const Client& client : clients()) {
        if (client.pid == own || !client.onScreen) continue;
        out.append(infoFor(client));
    }
    return out;
}

std::optional<WindowInfo> X11Desktop::window(quint32 number) const {
    const qint32 own = currentProcessID();
    const std::optional<Client> client = clientFor(number, true);
    if (!client || client->pid == own) return WindowList::window(number);
    return infoFor(*client);
}

X11Desktop::Kind X11Desktop::kindOf(const QList<TypeName>& types, bool above, bool overrideRedirect) {
    if (overrideRedirect) return {25, true};
    // The first type the window manager knows decides (the list is in the
    // window's order of preference).
    TypeName type = TypeName::normal;
    for (const TypeName t : types)
        if (t != TypeName::other) {
            type = t;
            break;
        }
    switch (type) {
    case TypeName::dock: return {20, true};
    case TypeName::desktop: return {-1, true};
    case TypeName::menu:
    case TypeName::tooltip:
    case TypeName::notification: return {25, true};
    case TypeName::utility:
    case TypeName::toolbar: return {3, false};
    default: return {above ? 3 : 0, false};
    }
}

std::optional<WindowList::Presence> X11Desktop::presence(quint32 number) const {
    xcb_connection_t* c = connection();
    if (!c || number == 0) return std::nullopt;
    // This program's own windows as Qt knows them.
    if (qGuiApp)
        for (const QWindow* own : QGuiApplication::topLevelWindows())
            if (own->handle() && windowNumber(own) == number) return WindowList::presence(number);
    // Trackers ask several times a second: every question at once, then
    // the answers (one wait instead of six).
    const xcb_window_t root = rootWindow(c);
    const auto attributesAsked = xcb_get_window_attributes(c, number);
    const auto stateAsked = xcb_get_property(c, 0, number, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
    const auto desktopAsked = xcb_get_property(c, 0, number, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    const auto currentAsked = xcb_get_property(c, 0, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    const auto geometryAsked = xcb_get_geometry(c, number);
    const auto placeAsked = xcb_translate_coordinates(c, number, root, 0, 0);
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributesAsked, &error);
    const bool gone = !attributes && error && error->error_code == XCB_WINDOW;
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(error);
    auto cardinals = [c](xcb_get_property_cookie_t asked) {
        QList<quint32> out;
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, asked, nullptr)) {
            const int length = xcb_get_property_value_length(reply);
            if (length > 0 && reply->format == 32)
                out = windowsIn(QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length));
            free(reply);
        }
        return out;
    };
    const QList<quint32> states = cardinals(stateAsked);
    const QList<quint32> desktop = cardinals(desktopAsked);
    const QList<quint32> current = cardinals(currentAsked);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryAsked, nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(c, placeAsked, nullptr);
    std::optional<QRectF> qtFrame;
    if (geometry && place) qtFrame = QRectF(place->dst_x, place->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(place);
    const bool known = attributes != nullptr;
    free(attributes);
    if (gone) return Presence{false, std::nullopt};
    if (!known || !qtFrame) return std::nullopt; // unreadable just now: not gone
    const bool onCurrentDesktop =
        desktop.isEmpty() || current.isEmpty() || desktop[0] == 0xFFFFFFFFu || desktop[0] == current[0];
    if (!viewable || states.contains(atom(c, "_NET_WM_STATE_HIDDEN")) || !onCurrentDesktop)
        return Presence{true, std::nullopt};
    return Presence{true, Coordinates::fromQt(qtFromPixels(*qtFrame), Platform::screens().mainQtGeometry())};
}

Subscription X11Desktop::onStackChanged(std::function<void()> handler) {
    if (!onX11()) return {};
    if (!m_events) m_events = std::make_unique<X11WindowEvents>();
    return m_events->onStackChanged(std::move(handler));
}

Subscription X11Desktop::onWindowChanged(quint32 number, std::function<void()> handler) {
    if (!onX11() || !handler) return {};
    return Platform::windowWatch().onWindowChanged(number, [handler = std::move(handler)](WindowWatch::Change) { handler(); });
}

QString X11Desktop::currentSourceID() const {
    // The framework's own answer first: it knows whether a plain layout or
    // a composing engine is selected now.
    if (const std::optional<InputMethodEngines::Engine> engine = InputMethodEngines::current())
        return InputMethodEngines::sourceID(*engine);
    for (const char* variable : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) {
        QString value = qEnvironmentVariable(variable).trimmed().toLower();
        value.remove(QStringLiteral("@im="));
        for (const char* framework : {"ibus", "fcitx5", "fcitx", "uim", "scim"}) {
            if (value == QLatin1String(framework))
                return QStringLiteral("org.freedesktop.inputmethod.") + QLatin1String(framework);
        }
    }
    QLocale locale = QLocale::system();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) locale = app->inputMethod()->locale();
    return kKeyboardLayoutPrefix + locale.name();
}

Subscription X11Desktop::onChange(std::function<void()> handler) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return {};
    QPointer<QInputMethod> method = app->inputMethod();
    const QMetaObject::Connection connection =
        QObject::connect(method, &QInputMethod::localeChanged, method, [handler = std::move(handler)] { handler(); });
    return Subscription([connection] { QObject::disconnect(connection); });
}

} // namespace Platform::Linux
