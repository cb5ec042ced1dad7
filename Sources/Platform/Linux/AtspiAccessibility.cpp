#include "Platform/Linux/MonotonicTime.h"
#include "Platform/Linux/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

// GLib's headers use "signals" as a field name; the program builds with
// QT_NO_KEYWORDS, so no macro is in the way.
#include <atspi/atspi.h>

#include <algorithm>
#include <time.h>
#include <unistd.h>

#include "Platform/Linux/HeldHotKey.h"

#include "Platform/Linux/AtspiScale.h"
#include "Platform/Linux/AtspiTerms.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

// Bounds of the walk for the focused element and of lists handed out.
constexpr int kWalkNodes = 2000;
constexpr int kWalkDepth = 40;
constexpr int kMaxChildren = 500;
// Text longer than this (in characters) is not read whole.
constexpr int kMaxText = 4 << 20;
// Handles kept before the oldest are let go.
constexpr int kMaxHandles = 4096;

// Owns one reference of a GObject (libatspi hands out "transfer full").
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() {
        if (m_p) g_object_unref(m_p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            if (m_p) g_object_unref(m_p);
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* release() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// The look of the call in progress (no deadline outside a call). Main
// thread only, like every accessibility call.
AccessibilityDeadline* lookDeadline = nullptr;
qint32 lookPid = 0;
double lookTimeout = 0;

// Gives the next message to the application what its look allows: a
// stopped application costs one wait per look, a slow one that answers is
// waited for (AccessibilityDeadline).
void armTimeout() {
    if (!lookDeadline) return;
    const double wait = lookDeadline->send(lookPid, AccessibilityDeadline::monotonicNow(), lookTimeout);
    atspi_set_timeout(std::max(1, int(wait * 1000)), -1);
}

// The message armed last came back, with an answer or without one.
void messageBack(bool failed) {
    if (lookDeadline) lookDeadline->settle(lookPid, AccessibilityDeadline::monotonicNow(), failed);
}

// Every message that can fail takes its error through out(), which also
// arms its timeout; the first look at the error (or its end) tells the
// look whether the application answered.
struct Error {
    GError* e = nullptr;
    mutable bool inFlight = false;
    ~Error() {
        settle();
        if (e) g_error_free(e);
    }
    GError** out() {
        settle();
        armTimeout();
        inFlight = true;
        if (e) {
            g_error_free(e);
            e = nullptr;
        }
        return &e;
    }
    explicit operator bool() const {
        settle();
        return e != nullptr;
    }
    void settle() const {
        if (!inFlight) return;
        inFlight = false;
        messageBack(e != nullptr);
    }
};

void sayOnce(bool& said, const char* what) {
    if (said) return;
    said = true;
    qInfo("zephlet: %s", what);
}

// A state set that could not be read, in time or at all, has no state.
Ref<AtspiStateSet> statesOf(AtspiAccessible* accessible) {
    armTimeout();
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    // No error comes with it: a call that got no answer gives a set holding
    // only "defunct" (as a dead object's does), and the time it took tells
    // the two apart. A real answer, however late, is the application heard.
    const bool noAnswer = !states || (atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT) &&
                                      !atspi_state_set_contains(states.get(), ATSPI_STATE_ENABLED));
    messageBack(noAnswer);
    return states;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    Ref<AtspiStateSet> states = statesOf(accessible);
    return states && atspi_state_set_contains(states.get(), state);
}

struct Facts {
    AtspiRole role = ATSPI_ROLE_INVALID;
    bool singleLine = false, multiLine = false, editable = false, active = false, focused = false;
};

std::optional<Facts> factsOf(AtspiAccessible* accessible) {
    Error error;
    Facts facts;
    facts.role = atspi_accessible_get_role(accessible, error.out());
    if (error) return std::nullopt;
    Ref<AtspiStateSet> states = statesOf(accessible);
    if (states) {
        facts.singleLine = atspi_state_set_contains(states.get(), ATSPI_STATE_SINGLE_LINE);
        facts.multiLine = atspi_state_set_contains(states.get(), ATSPI_STATE_MULTI_LINE);
        facts.editable = atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
        facts.active = atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
        facts.focused = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
    }
    return facts;
}

// The whole text of an element with a text interface.
std::optional<QString> textOf(AtspiAccessible* accessible) {
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text) return std::nullopt;
    Error error;
    const gint count = atspi_text_get_character_count(text.get(), error.out());
    if (error || count < 0 || count > kMaxText) return std::nullopt;
    gchar* chars = atspi_text_get_text(text.get(), 0, count, error.out());
    if (error || !chars) {
        g_free(chars);
        return std::nullopt;
    }
    QString out = QString::fromUtf8(chars);
    g_free(chars);
    return out;
}

// The selection (or the caret as an empty range), in characters.
std::optional<AtspiTerms::CharacterRange> selectionOf(AtspiAccessible* accessible) {
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text) return std::nullopt;
    Error error;
    const gint n = atspi_text_get_n_selections(text.get(), error.out());
    if (!error && n > 0) {
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, error.out());
        if (!error && range && range->end_offset != range->start_offset) {
            AtspiTerms::CharacterRange out{std::min(range->start_offset, range->end_offset),
                                          std::max(range->start_offset, range->end_offset)};
            g_free(range);
            return out;
        }
        g_free(range);
    }
    const gint caret = atspi_text_get_caret_offset(text.get(), error.out());
    if (error || caret < 0) return std::nullopt;
    return AtspiTerms::CharacterRange{caret, caret};
}

std::optional<AtspiTerms::PixelRect> characterExtents(AtspiText* text, gint offset) {
    if (offset < 0) return std::nullopt;
    Error error;
    AtspiRect* r = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, error.out());
    if (error || !r) {
        g_free(r);
        return std::nullopt;
    }
    AtspiTerms::PixelRect out{r->x, r->y, r->width, r->height};
    g_free(r);
    return out;
}

// The screen extents of an element (origin top left, in the units its
// application reports).
std::optional<AtspiTerms::PixelRect> extentsOf(AtspiAccessible* accessible) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
    if (!component) return std::nullopt;
    Error error;
    AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
    if (error || !r || r->width < 0 || r->height < 0) {
        g_free(r);
        return std::nullopt;
    }
    const AtspiTerms::PixelRect out{r->x, r->y, r->width, r->height};
    g_free(r);
    return out;
}

// The program's own device pixel ratio: what the X server's pixels are per
// unit of Qt's coordinates.
double screenRatio() {
    double ratio = 1;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen()) ratio = screen->devicePixelRatio();
    return ratio > 0 ? ratio : 1;
}

bool grabFocus(AtspiAccessible* accessible) {
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
    if (!component) return false;
    Error error;
    const gboolean ok = atspi_component_grab_focus(component.get(), error.out());
    return !error && ok;
}

bool ownWindowActive() {
    xcb_connection_t* c = qtXcbConnection();
    if (!c) return false;
    const xcb_window_t active = activeWindow(c);
    return active && windowPid(c, active) == qint32(::getpid());
}

bool sessionHasBus() {
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS") || qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

AtspiAccessibility::AtspiAccessibility() = default;

AtspiAccessibility::~AtspiAccessibility() {
    // libatspi's own state lives until the process ends; only references
    // this object took are given back.
    if (m_listener) {
        atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
        g_object_unref(m_listener);
    }
    for (const Entry& e : std::as_const(m_elements)) g_object_unref(e.accessible);
    for (AtspiAccessible* a : std::as_const(m_applications)) g_object_unref(a);
    for (AtspiAccessible* a : std::as_const(m_focused)) g_object_unref(a);
}

bool AtspiAccessibility::ready() const {
    if (m_started) return m_available;
    m_started = true;
    if (!sessionHasBus() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    if (atspi_init() > 1) return false;
    m_available = true;
    auto* self = const_cast<AtspiAccessibility*>(this);
    self->m_listener = atspi_event_listener_new(&AtspiAccessibility::onFocusEvent, self, nullptr);
    Error error;
    if (!atspi_event_listener_register(self->m_listener, "object:state-changed:focused", error.out()))
        qInfo("zephlet: focus events of other applications cannot be followed");
    return true;
}

void AtspiAccessibility::onFocusEvent(AtspiEvent* event, void* self) {
    static_cast<AtspiAccessibility*>(self)->focusEvent(event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiAccessibility::focusEvent(AtspiEvent* event) {
    // Each change comes twice, and a focus leaving comes as detail1 0:
    // keep the element that took the focus last, per application.
    if (!event || !event->source || event->detail1 != 1) return;
    Error error;
    const qint32 pid = qint32(atspi_accessible_get_process_id(event->source, error.out()));
    if (error || pid <= 0 || pid == qint32(::getpid())) return;
    AtspiAccessible*& slot = m_focused[pid];
    if (slot == event->source) return;
    if (slot) g_object_unref(slot);
    slot = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    m_lastFocusAt = monotonicNow();
}

AtspiAccessible* AtspiAccessibility::applicationOf(qint32 pid) const {
    if (pid <= 0 || pid == qint32(::getpid())) return nullptr;
    if (AtspiAccessible* known = m_applications.value(pid)) return known;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    Error error;
    const gint count = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (gint i = 0; !error && i < count; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        if (error || !app) {
            error.out();
            continue;
        }
        Error pidError;
        if (qint32(atspi_accessible_get_process_id(app.get(), pidError.out())) == pid && !pidError) {
            AtspiAccessible* found = app.release();
            m_applications.insert(pid, found);
            return found;
        }
    }
    return nullptr;
}

double AtspiAccessibility::reportedPerQtUnit(qint32 pid) const {
    const double now = monotonicNow();
    const auto known = m_scales.constFind(pid);
    // Kept while the same application runs under the pid; a guess (no
    // window matched) is tried again after a while.
    if (known != m_scales.constEnd() && known->application == m_applications.value(pid) &&
        (known->matched || now - known->at < kScaleRetrySeconds))
        return known->ratio;
    AtspiAccessible* application = applicationOf(pid);
    QList<QRectF> reported;
    if (application) {
        Error error;
        const gint count = atspi_accessible_get_child_count(application, error.out());
        for (gint i = 0; !error && i < count && i < kScaleWindows; ++i) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(application, i, error.out()));
            if (error || !window) {
                error.out();
                continue;
            }
            if (const std::optional<AtspiTerms::PixelRect> r = extentsOf(window.get()))
                reported.append(QRectF(r->x, r->y, r->width, r->height));
        }
    }
    QList<AtspiScale::ListedWindow> listed;
    if (!reported.isEmpty()) {
        const QRectF mainQt = Platform::screens().mainQtGeometry();
        for (const WindowInfo& w : Platform::windowList().onScreenWindows()) {
            if (w.ownerPid != pid) continue;
            listed.append({Coordinates::toQt(w.frame, mainQt),
                           w.outerFrame.isEmpty() ? QRectF() : Coordinates::toQt(w.outerFrame, mainQt)});
        }
    }
    const std::optional<double> learned = AtspiScale::reportedPerQtUnit(reported, listed);
    // Unmatched, the application is taken to report the X server's pixels.
    const double ratio = learned.value_or(screenRatio());
    if (learned && (known == m_scales.constEnd() || !known->matched || known->ratio != *learned))
        qInfo("zephlet: application %d reports %g units per point (the screen has %g pixels)", int(pid), *learned,
              screenRatio());
    m_scales.insert(pid, Scale{application, ratio, learned.has_value(), now});
    return ratio;
}

QRectF AtspiAccessibility::toProgram(qint32 pid, const AtspiTerms::PixelRect& r) const {
    const double ratio = reportedPerQtUnit(pid);
    const QRectF qt(r.x / ratio, r.y / ratio, r.width / ratio, r.height / ratio);
    return Coordinates::fromQt(qt, Platform::screens().mainQtGeometry());
}

AXElement AtspiAccessibility::handleFor(AtspiAccessible* accessible, qint32 pid) const {
    if (const quint64 known = m_ids.value(accessible)) return AXElement{pid, known};
    Error error;
    const AtspiRole role = atspi_accessible_get_role(accessible, error.out());
    if (role == ATSPI_ROLE_APPLICATION && !error) return AXElement{pid, 0};
    if (m_elements.size() >= kMaxHandles) {
        // Let go of the oldest handles; they answer as gone from now on.
        QList<quint64> ids = m_elements.keys();
        std::sort(ids.begin(), ids.end());
        for (qsizetype i = 0; i < ids.size() / 2; ++i) {
            const Entry e = m_elements.take(ids[i]);
            m_ids.remove(e.accessible);
            g_object_unref(e.accessible);
        }
    }
    const quint64 id = m_nextID++;
    g_object_ref(accessible);
    m_ids.insert(accessible, id);
    m_elements.insert(id, Entry{accessible, pid, error ? std::optional<int>() : std::optional<int>(role)});
    return AXElement{pid, id};
}

std::optional<int> AtspiAccessibility::roleOf(const AXElement& element) const {
    // An element keeps its role for life: ask once.
    auto it = m_elements.find(element.id);
    if (it == m_elements.end()) return std::nullopt;
    if (!it->role) {
        Error error;
        const AtspiRole role = atspi_accessible_get_role(it->accessible, error.out());
        if (error) return std::nullopt;
        it->role = int(role);
    }
    return it->role;
}

AtspiAccessible* AtspiAccessibility::resolve(const AXElement& element) const {
    if (element.pid == qint32(::getpid())) return nullptr; // never ask ourselves: the answer needs our own loop
    if (element.isApplication()) return applicationOf(element.pid);
    auto it = m_elements.constFind(element.id);
    return it != m_elements.constEnd() && it->pid == element.pid ? it->accessible : nullptr;
}

AtspiAccessibility::Call::Call(const AtspiAccessibility& owner, const AXElement& element)
    : m_owner(owner), m_pid(element.pid) {
    const double now = AccessibilityDeadline::monotonicNow();
    AccessibilityDeadline& deadline = *owner.m_deadline;
    if (!deadline.mayAsk(m_pid, now)) return;
    double seconds = owner.m_elementTimeouts.value(element.id, 0);
    if (seconds <= 0) seconds = owner.m_timeouts.value(element.pid, 0);
    m_timeout = AccessibilityDeadline::timeoutFor(seconds);
    // The calls of this turn of the main loop are one look at each
    // application.
    if (!deadline.looking()) {
        std::weak_ptr<AccessibilityDeadline> weak = owner.m_deadline;
        Platform::scheduler().post([weak] {
            if (auto d = weak.lock()) d->endLooks();
        });
    }
    deadline.lookEnd(m_pid, now, m_timeout);
    switch (deadline.state(m_pid, now, m_timeout)) {
    case AccessibilityDeadline::LookState::unanswered:
        // An earlier call of this look went unanswered.
        deadline.ranOut(m_pid, now);
        return;
    case AccessibilityDeadline::LookState::spent:
        // The application answered, slowly: the next turn looks again.
        return;
    case AccessibilityDeadline::LookState::open: break;
    }
    m_start = now;
    m_allowed = true;
    m_outerDeadline = lookDeadline;
    m_outerPid = lookPid;
    m_outerTimeout = lookTimeout;
    lookDeadline = &deadline;
    lookPid = m_pid;
    lookTimeout = m_timeout;
}

bool AtspiAccessibility::Call::ranOut() const {
    return m_allowed && m_owner.m_deadline->state(m_pid, AccessibilityDeadline::monotonicNow(), m_timeout) !=
                            AccessibilityDeadline::LookState::open;
}

AtspiAccessibility::Call::~Call() {
    if (!m_allowed) return;
    lookDeadline = m_outerDeadline;
    lookPid = m_outerPid;
    lookTimeout = m_outerTimeout;
    // Messages outside a call (the desktop's list of applications) get one
    // deadline each.
    if (!lookDeadline) atspi_set_timeout(int(AccessibilityDeadline::kDeadline * 1000), -1);
    const double now = AccessibilityDeadline::monotonicNow();
    AccessibilityDeadline& deadline = *m_owner.m_deadline;
    deadline.note(now - m_start);
    if (deadline.state(m_pid, now, m_timeout) == AccessibilityDeadline::LookState::unanswered)
        deadline.ranOut(m_pid, now);
    else
        deadline.answered(m_pid, 0, m_timeout, now);
}

void AtspiAccessibility::setMessagingTimeout(const AXElement& element, double seconds) {
    if (element.isApplication()) {
        if (seconds > 0)
            m_timeouts.insert(element.pid, seconds);
        else
            m_timeouts.remove(element.pid);
    } else if (seconds > 0) {
        m_elementTimeouts.insert(element.id, seconds);
    } else {
        m_elementTimeouts.remove(element.id);
    }
}

// The application finds its focused element itself, in one call, where it
// offers the collection interface (GTK does): a walk costs a call per
// element and the first one at an application loads every element it
// visits. Null when it cannot answer that way.
AtspiAccessible* AtspiAccessibility::focusedByQuery(AtspiAccessible* window) {
    Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
    if (!collection) return nullptr;
    Ref<AtspiStateSet> focused(atspi_state_set_new(nullptr));
    atspi_state_set_add(focused.get(), ATSPI_STATE_FOCUSED);
    Ref<AtspiMatchRule> rule(atspi_match_rule_new(focused.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                  ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                  nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    if (!rule) return nullptr;
    Error error;
    GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                   1, TRUE, error.out());
    if (error || !matches) {
        if (matches) g_array_free(matches, TRUE);
        return nullptr;
    }
    AtspiAccessible* found = nullptr;
    for (guint i = 0; i < matches->len; ++i) {
        AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
        if (!found && match && hasState(match, ATSPI_STATE_SHOWING))
            found = match; // keeps the array's reference
        else if (match)
            g_object_unref(match);
    }
    g_array_free(matches, TRUE);
    return found;
}

AtspiAccessible* AtspiAccessibility::walkForFocus(AtspiAccessible* application, const Call& call) const {
    // Depth first from the active windows, into showing elements only.
    struct Step {
        Ref<AtspiAccessible> node;
        int depth;
    };
    std::vector<Step> stack;
    Error error;
    const gint windows = atspi_accessible_get_child_count(application, error.out());
    if (error) {
        // No answer in time says nothing about the application.
        if (call.ranOut()) return nullptr;
        // The application went away: forget it.
        for (auto it = m_applications.begin(); it != m_applications.end(); ++it) {
            if (it.value() == application) {
                g_object_unref(it.value());
                m_scales.remove(it.key());
                m_applications.erase(it);
                break;
            }
        }
        return nullptr;
    }
    for (gint i = 0; i < windows && i < kMaxChildren; ++i) {
        Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(application, i, error.out()));
        if (error || !window) {
            if (call.ranOut()) return nullptr;
            continue;
        }
        if (!hasState(window.get(), ATSPI_STATE_ACTIVE)) {
            if (call.ranOut()) return nullptr;
            continue;
        }
        if (AtspiAccessible* found = focusedByQuery(window.get())) return found;
        if (call.ranOut()) return nullptr;
        stack.push_back(Step{std::move(window), 0});
    }
    int visited = 0;
    const double walkStart = AccessibilityDeadline::monotonicNow();
    while (!stack.empty() && visited < kWalkNodes) {
        // A walk gets no more time than one call.
        if (AccessibilityDeadline::monotonicNow() - walkStart > AccessibilityDeadline::kDeadline) return nullptr;
        Step step = std::move(stack.back());
        stack.pop_back();
        ++visited;
        Ref<AtspiStateSet> states = statesOf(step.node.get());
        if (!states) {
            // Asked again further on, a state that did not come in time
            // would only spend the look again.
            if (call.ranOut()) return nullptr;
            continue;
        }
        if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return step.node.release();
        if (step.depth >= kWalkDepth) continue;
        const gint count = atspi_accessible_get_child_count(step.node.get(), error.out());
        if (error) continue;
        for (gint i = std::min<gint>(count, kMaxChildren) - 1; i >= 0; --i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(step.node.get(), i, error.out()));
            if (error || !child) {
                if (call.ranOut()) return nullptr;
                continue;
            }
            if (!hasState(child.get(), ATSPI_STATE_SHOWING)) {
                if (call.ranOut()) return nullptr;
                continue;
            }
            stack.push_back(Step{std::move(child), step.depth + 1});
        }
    }
    return nullptr;
}

AtspiAccessible* AtspiAccessibility::focusedIn(qint32 pid, const Call& call) const {
    AtspiAccessible* held = m_focused.value(pid);
    if (held) {
        std::optional<Facts> facts = factsOf(held);
        if (!facts && call.ranOut()) return nullptr;
        if (!facts) {
            // Gone with its window.
            g_object_unref(held);
            m_focused.remove(pid);
            held = nullptr;
        } else if (facts->focused || ownWindowActive() || HeldHotKey::held()) {
            // While the bar has the keyboard, or a held hot key's grab has
            // it, the field shows no focus, yet it is still the one the
            // user works in.
            return held;
        }
    }
    AtspiAccessible* application = applicationOf(pid);
    if (!application) return nullptr;
    AtspiAccessible* found = walkForFocus(application, call);
    if (!found) return nullptr;
    if (AtspiAccessible* old = m_focused.value(pid)) g_object_unref(old);
    m_focused.insert(pid, found); // the walk's reference
    return found;
}

AXAnswer AtspiAccessibility::windowAttribute(AtspiAccessible* application, qint32 pid, const QString& name) const {
    Error error;
    const gint count = atspi_accessible_get_child_count(application, error.out());
    if (error) return {{}, AXError::cannotComplete};
    QList<AXElement> windows;
    std::optional<AXElement> active, showing;
    for (gint i = 0; i < count && i < kMaxChildren; ++i) {
        Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(application, i, error.out()));
        if (error || !window) continue;
        const std::optional<Facts> facts = factsOf(window.get());
        if (!facts || !AtspiTerms::isWindowRole(facts->role)) continue;
        const AXElement handle = handleFor(window.get(), pid);
        windows.append(handle);
        if (facts->active && !active) active = handle;
        if (!showing && hasState(window.get(), ATSPI_STATE_SHOWING)) showing = handle;
    }
    if (name == QLatin1String("AXWindows")) return {windows, AXError::success};
    if (active) return {*active, AXError::success};
    // No window of it is active (the bar has the keyboard): the window of
    // its last focused element, else a showing one.
    if (AtspiAccessible* focused = m_focused.value(pid)) {
        const AXAnswer w = attribute(handleFor(focused, pid), QStringLiteral("AXWindow"));
        if (w.ok()) return w;
    }
    if (showing) return {*showing, AXError::success};
    return {{}, AXError::noValue};
}

AXAnswer AtspiAccessibility::attribute(const AXElement& element, const QString& name) const {
    if (!ready()) return {{}, AXError::notPermitted};
    AtspiAccessible* accessible = resolve(element);
    if (!accessible) return {{}, AXError::cannotComplete};
    const Call call(*this, element);
    if (!call.allowed()) return {{}, AXError::cannotComplete};
    Error error;

    if (name == QLatin1String("AXChildren")) {
        const gint count = atspi_accessible_get_child_count(accessible, error.out());
        if (error) return {{}, AXError::cannotComplete};
        QList<AXElement> children;
        for (gint i = 0; i < count && i < kMaxChildren; ++i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible, i, error.out()));
            if (!error && child) children.append(handleFor(child.get(), element.pid));
        }
        if (children.isEmpty()) return {{}, AXError::noValue};
        return {children, AXError::success};
    }

    if (element.isApplication()) {
        if (name == QLatin1String("AXRole")) return {QStringLiteral("AXApplication"), AXError::success};
        if (name == QLatin1String("AXFocusedUIElement")) {
            AtspiAccessible* focused = focusedIn(element.pid, call);
            // An application that did not answer in time has an unknown
            // focus, not none: the caller must not read it as "no field".
            if (!focused) return {{}, call.ranOut() ? AXError::cannotComplete : AXError::noValue};
            return {handleFor(focused, element.pid), AXError::success};
        }
        if (name == QLatin1String("AXFocusedWindow") || name == QLatin1String("AXMainWindow") ||
            name == QLatin1String("AXWindows"))
            return windowAttribute(accessible, element.pid, name);
        if (name == QLatin1String("AXTitle")) {
            gchar* title = atspi_accessible_get_name(accessible, error.out());
            const QString out = QString::fromUtf8(title ? title : "");
            g_free(title);
            return {out, AXError::success};
        }
        return {{}, AXError::attributeUnsupported};
    }

    const std::optional<int> role = roleOf(element);
    if (!role) return {{}, AXError::cannotComplete};
    const bool password = AtspiTerms::isPasswordRole(*role);

    if (name == QLatin1String("AXRole") || name == QLatin1String("AXMain") || name == QLatin1String("AXFocused")) {
        const std::optional<Facts> facts = factsOf(accessible);
        if (!facts) return {{}, AXError::cannotComplete};
        if (name == QLatin1String("AXRole"))
            return {AtspiTerms::roleName({facts->role, facts->singleLine, facts->multiLine, facts->editable}),
                    AXError::success};
        return {name == QLatin1String("AXMain") ? facts->active : facts->focused, AXError::success};
    }
    if (name == QLatin1String("AXSubrole")) {
        if (password) return {QStringLiteral("AXSecureTextField"), AXError::success};
        // A terminal reads as a text area, but what it takes (a sudo
        // prompt's password) is the shell's business: the bar keeps out.
        if (*role == ATSPI_ROLE_TERMINAL) return {QStringLiteral("AXTerminal"), AXError::success};
        return {{}, AXError::noValue};
    }
    if (name == QLatin1String("AXFrame")) {
        const std::optional<AtspiTerms::PixelRect> extents = extentsOf(accessible);
        if (!extents) return {{}, AXError::noValue};
        return {toProgram(element.pid, *extents), AXError::success};
    }
    if (name == QLatin1String("AXParent")) {
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(accessible, error.out()));
        if (error || !parent) return {{}, AXError::noValue};
        if (atspi_accessible_get_role(parent.get(), error.out()) == ATSPI_ROLE_DESKTOP_FRAME)
            return {{}, AXError::noValue};
        return {handleFor(parent.get(), element.pid), AXError::success};
    }
    if (name == QLatin1String("AXWindow")) {
        if (AtspiTerms::isWindowRole(*role)) return {element, AXError::success};
        Ref<AtspiAccessible> node(static_cast<AtspiAccessible*>(g_object_ref(accessible)));
        for (int depth = 0; depth < kWalkDepth; ++depth) {
            Ref<AtspiAccessible> parent(atspi_accessible_get_parent(node.get(), error.out()));
            if (error || !parent) return {{}, AXError::noValue};
            const AtspiRole role = atspi_accessible_get_role(parent.get(), error.out());
            if (error) return {{}, AXError::cannotComplete};
            if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) break;
            if (AtspiTerms::isWindowRole(role)) return {handleFor(parent.get(), element.pid), AXError::success};
            node = std::move(parent);
        }
        return {{}, AXError::noValue};
    }
    if (name == QLatin1String("AXEditableAncestor")) {
        // Web content: the nearest element, itself included, that takes text.
        Ref<AtspiAccessible> node(static_cast<AtspiAccessible*>(g_object_ref(accessible)));
        for (int depth = 0; depth < 8 && node; ++depth) {
            if (hasState(node.get(), ATSPI_STATE_EDITABLE)) return {handleFor(node.get(), element.pid), AXError::success};
            Ref<AtspiAccessible> parent(atspi_accessible_get_parent(node.get(), error.out()));
            if (error) break;
            node = std::move(parent);
        }
        return {{}, AXError::noValue};
    }

    const bool textual = name == QLatin1String("AXValue") || name == QLatin1String("AXSelectedText") ||
                         name == QLatin1String("AXSelectedTextRange") || name == QLatin1String("AXNumberOfCharacters");
    if (!textual) return {{}, AXError::attributeUnsupported};
    // A password field's text never leaves it.
    if (password) return {{}, AXError::attributeUnsupported};
    const std::optional<QString> text = textOf(accessible);
    if (!text) return {{}, AXError::noValue};
    if (name == QLatin1String("AXValue")) return {*text, AXError::success};
    if (name == QLatin1String("AXNumberOfCharacters")) return {qint64(text->size()), AXError::success};
    const std::optional<AtspiTerms::CharacterRange> selection = selectionOf(accessible);
    if (!selection) return {{}, AXError::noValue};
    const AXRange range = AtspiTerms::utf16Range(*text, selection->start, selection->end);
    if (name == QLatin1String("AXSelectedTextRange")) return {range, AXError::success};
    return {text->mid(range.location, range.length), AXError::success};
}

AXAnswer AtspiAccessibility::parameterized(const AXElement& element, const QString& name,
                                           const AXValue& parameter) const {
    if (!ready()) return {{}, AXError::notPermitted};
    AtspiAccessible* accessible = resolve(element);
    if (!accessible || element.isApplication()) return {{}, AXError::cannotComplete};
    const auto* range = std::get_if<AXRange>(&parameter);
    if (!range || (name != QLatin1String("AXBoundsForRange") && name != QLatin1String("AXStringForRange")))
        return {{}, AXError::attributeUnsupported};
    const Call call(*this, element);
    if (!call.allowed()) return {{}, AXError::cannotComplete};
    const std::optional<int> role = roleOf(element);
    if (!role) return {{}, AXError::cannotComplete};
    if (AtspiTerms::isPasswordRole(*role)) return {{}, AXError::attributeUnsupported};
    const std::optional<QString> text = textOf(accessible);
    if (!text) return {{}, AXError::noValue};
    if (range->location < 0 || range->length < 0 || range->location + range->length > text->size())
        return {{}, AXError::failure};
    if (name == QLatin1String("AXStringForRange")) return {text->mid(range->location, range->length), AXError::success};

    Ref<AtspiText> iface(atspi_accessible_get_text_iface(accessible));
    if (!iface) return {{}, AXError::noValue};
    const AtspiTerms::CharacterRange chars = AtspiTerms::characterRange(*text, *range);
    if (chars.end > chars.start) {
        Error error;
        AtspiRect* r = atspi_text_get_range_extents(iface.get(), gint(chars.start), gint(chars.end),
                                                    ATSPI_COORD_TYPE_SCREEN, error.out());
        if (!error && r && r->height > 0 && r->width >= 0) {
            const QRectF out = toProgram(element.pid, {r->x, r->y, r->width, r->height});
            g_free(r);
            return {out, AXError::success};
        }
        g_free(r);
    }
    // An empty range is a caret: at the end of the text the application
    // knows no character there, so the caret stands after the one before.
    const std::optional<AtspiTerms::PixelRect> caret = AtspiTerms::caretRect(
        characterExtents(iface.get(), gint(chars.start)), characterExtents(iface.get(), gint(chars.start) - 1));
    if (!caret) return {{}, AXError::noValue};
    QRectF out = toProgram(element.pid, *caret);
    if (chars.end > chars.start) out.setWidth(0);
    return {out, AXError::success};
}

AXError AtspiAccessibility::setAttribute(const AXElement& element, const QString& name, const AXValue& value) {
    if (!ready()) return AXError::notPermitted;
    if (name == QLatin1String("AXEnhancedUserInterface") || name == QLatin1String("AXManualAccessibility")) {
        static bool said = false;
        sayOnce(said, "applications here have no per-process accessibility switch; none was changed");
        return AXError::attributeUnsupported;
    }
    AtspiAccessible* accessible = resolve(element);
    if (!accessible) return AXError::cannotComplete;
    const Call call(*this, element);
    if (!call.allowed()) return AXError::cannotComplete;
    Error error;

    if (name == QLatin1String("AXMain") || name == QLatin1String("AXFocused")) {
        const auto* on = std::get_if<bool>(&value);
        if (!on) return AXError::failure;
        if (!*on) return AXError::attributeUnsupported;
        return grabFocus(accessible) ? AXError::success : AXError::cannotComplete;
    }

    const std::optional<Facts> facts = factsOf(accessible);
    if (!facts) return AXError::cannotComplete;
    // Nothing is ever written into a password field.
    if (AtspiTerms::isPasswordRole(facts->role)) return AXError::attributeUnsupported;
    const std::optional<QString> before = textOf(accessible);
    if (!before) return AXError::attributeUnsupported;

    if (name == QLatin1String("AXSelectedTextRange")) {
        const auto* range = std::get_if<AXRange>(&value);
        if (!range) return AXError::failure;
        Ref<AtspiText> iface(atspi_accessible_get_text_iface(accessible));
        const AtspiTerms::CharacterRange chars = AtspiTerms::characterRange(*before, *range);
        const gboolean ok = chars.end > chars.start
                                ? atspi_text_set_selection(iface.get(), 0, gint(chars.start), gint(chars.end), error.out())
                                : atspi_text_set_caret_offset(iface.get(), gint(chars.start), error.out());
        return !error && ok ? AXError::success : AXError::cannotComplete;
    }

    const auto* text = std::get_if<QString>(&value);
    if (!text || (name != QLatin1String("AXSelectedText") && name != QLatin1String("AXValue")))
        return text ? AXError::attributeUnsupported : AXError::failure;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    if (!editable || !facts->editable) return AXError::attributeUnsupported;
    AtspiTerms::CharacterRange replace{0, AtspiTerms::characterOffset(*before, before->size())};
    if (name == QLatin1String("AXSelectedText")) {
        const std::optional<AtspiTerms::CharacterRange> selection = selectionOf(accessible);
        if (!selection) return AXError::cannotComplete;
        replace = *selection;
    }
    // Delete, then insert: each is one step in the application's undo, and
    // neither fires a change for an empty field in between.
    if (replace.end > replace.start) {
        atspi_editable_text_delete_text(editable.get(), gint(replace.start), gint(replace.end), error.out());
        if (error) return AXError::cannotComplete;
    }
    const QByteArray utf8 = text->toUtf8();
    if (!utf8.isEmpty()) {
        atspi_editable_text_insert_text(editable.get(), gint(replace.start), utf8.constData(), gint(utf8.size()),
                                        error.out());
        if (error) return AXError::cannotComplete;
    }
    // Read back: success means the text is there.
    const AXRange replaced = AtspiTerms::utf16Range(*before, replace.start, replace.end);
    const QString expected = before->left(replaced.location) + *text + before->mid(replaced.location + replaced.length);
    const std::optional<QString> after = textOf(accessible);
    if (!after || *after != expected) return AXError::failure;
    Ref<AtspiText> iface(atspi_accessible_get_text_iface(accessible));
    if (iface)
        atspi_text_set_caret_offset(iface.get(), gint(replace.start + AtspiTerms::characterOffset(*text, text->size())),
                                    error.out());
    return AXError::success;
}

AXError AtspiAccessibility::perform(const AXElement& element, const QString& action) {
    if (!ready()) return AXError::notPermitted;
    AtspiAccessible* accessible = resolve(element);
    if (!accessible) return AXError::cannotComplete;
    const Call call(*this, element);
    if (!call.allowed()) return AXError::cannotComplete;
    if (action != QLatin1String("AXRaise")) return AXError::attributeUnsupported;
    // Focusing a window through its toolkit brings it forward (GTK
    // presents it); the window manager may still decline.
    return grabFocus(accessible) ? AXError::success : AXError::cannotComplete;
}

std::optional<qint32> AtspiAccessibility::secureInputOwner() const {
    static bool said = false;
    sayOnce(said, "which application holds secure keyboard entry cannot be told on this desktop");
    return std::nullopt;
}

void AtspiAccessibility::followFocus() {
    // Focus changes come as events from here on (the listener ready()
    // registers); the application in front now is looked at once.
    if (!ready()) return;
    xcb_connection_t* c = qtXcbConnection();
    const xcb_window_t active = c ? activeWindow(c) : 0;
    const qint32 pid = active ? windowPid(c, active) : 0;
    if (pid <= 0 || pid == qint32(::getpid()) || m_focused.contains(pid)) return;
    const Call call(*this, AXElement{pid, 0});
    if (call.allowed()) focusedIn(pid, call);
}

bool AtspiAccessibility::postPasteKeystroke() { return m_postPaste && m_postPaste(); }

} // namespace Platform::Linux
