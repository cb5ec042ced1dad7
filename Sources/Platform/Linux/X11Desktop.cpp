#include "Platform/Linux/X11Desktop.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QSet>
#include <QWindow>

#include <memory>

#include <unistd.h>
#include <xcb/xcb.h>

#include "Platform/Linux/AccessibilityBusStatus.h"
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

std::optional<X11Desktop::Client> X11Desktop::clientFor(quint32 window, bool anyState) const {
    xcb_connection_t* c = connection();
    const xcb_window_t root = c ? rootWindow(c) : 0;
    if (!c || !root || !window) return std::nullopt;
    const xcb_window_t w = window;
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    if (!attrs) return std::nullopt; // no such window
    const bool viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    const bool overrideRedirect = attrs->override_redirect;
    free(attrs);
    if (!viewable && !anyState) return std::nullopt;
    Client client;
    const QList<quint32> types = windowsIn(property(c, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM));
    const QList<quint32> states = windowsIn(property(c, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM));
    static const std::pair<const char*, TypeName> names[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", TypeName::normal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", TypeName::dialog},
        {"_NET_WM_WINDOW_TYPE_UTILITY", TypeName::utility},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", TypeName::toolbar},
        {"_NET_WM_WINDOW_TYPE_SPLASH", TypeName::splash},
        {"_NET_WM_WINDOW_TYPE_DOCK", TypeName::dock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", TypeName::desktop},
        {"_NET_WM_WINDOW_TYPE_MENU", TypeName::menu},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", TypeName::menu},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", TypeName::menu},
        {"_NET_WM_WINDOW_TYPE_COMBO", TypeName::menu},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", TypeName::tooltip},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", TypeName::notification},
        {"_NET_WM_WINDOW_TYPE_DND", TypeName::tooltip},
    };
    QList<TypeName> typeNames;
    for (const quint32 type : types) {
        TypeName name = TypeName::other;
        for (const auto& [text, value] : names)
            if (type == atom(c, text)) {
                name = value;
                break;
            }
        typeNames.append(name);
    }
    const Kind kind = kindOf(typeNames, states.contains(atom(c, "_NET_WM_STATE_ABOVE")), overrideRedirect);
    client.layer = kind.layer;
    client.desktopPart = kind.desktopPart;
    const QList<quint32> extents = windowsIn(property(c, w, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL));
    if (extents.size() == 4 && extents[0] < 1000 && extents[1] < 1000 && extents[2] < 1000 && extents[3] < 1000)
        client.extents = QMarginsF(extents[0], extents[2], extents[1], extents[3]);
    const QList<quint32> desktop = windowsIn(property(c, w, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL));
    const QList<quint32> current = windowsIn(property(c, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL));
    const bool onCurrentDesktop =
        desktop.isEmpty() || current.isEmpty() || desktop[0] == 0xFFFFFFFFu || desktop[0] == current[0];
    client.onScreen = viewable && !states.contains(atom(c, "_NET_WM_STATE_HIDDEN")) && onCurrentDesktop;
    client.window = w;
    client.pid = windowPid(c, w);
    // WM_CLASS holds the instance and the class, each NUL-terminated.
    const QList<QByteArray> cls = property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    client.windowClass = QString::fromUtf8(cls.size() > 1 && !cls[1].isEmpty() ? cls[1] : cls.value(0));
    client.title = QString::fromUtf8(property(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING")));
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (geo && at) client.qtFrame = QRectF(at->dst_x, at->dst_y, geo->width, geo->height);
    free(geo);
    free(at);
    return client;
}

QList<X11Desktop::Client> X11Desktop::clients() const {
    QList<Client> out;
    xcb_connection_t* c = connection();
    if (!c) return out;
    const QList<quint32> windows =
        windowsIn(property(c, rootWindow(c), atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    // The list runs bottom to top.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (std::optional<Client> client = clientFor(*it)) out.append(*client);
    return out;
}

RunningApplication X11Desktop::applicationFor(const Client& client) const {
    QString name = processName(client.pid);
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
    info.frame = Coordinates::fromQt(client.qtFrame, mainQt);
    if (!client.extents.isNull()) info.outerFrame = Coordinates::fromQt(client.qtFrame + client.extents, mainQt);
    info.layer = client.layer;
    info.desktopPart = client.desktopPart;
    info.onScreen = client.onScreen;
    // The window's own opacity (0 to 0xFFFFFFFF); absent: fully shown.
    if (xcb_connection_t* c = connection()) {
        const QList<quint32> opacity =
            windowsIn(property(c, client.window, atom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL));
        if (!opacity.isEmpty()) info.alpha = double(opacity[0]) / double(0xFFFFFFFFu);
    }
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
    return Presence{true, Coordinates::fromQt(*qtFrame, Platform::screens().mainQtGeometry())};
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
