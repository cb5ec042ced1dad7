/*
 * Keeps a tree of windows, elements and text fields for simulated applications in memory and
 * answers accessibility queries and writes against it. Nodes sit in one map by id, and each
 * application holds the ids of its windows and of what has the focus. Queries, writes and actions
 * first pass reachable(), which applies the permission, the missing process and the timeout; then
 * the switches on the field decide the answer. Written and pasted text both end in
 * replaceSelection, which edits the value and records what came in. Late writes and pastes get
 * there through the scheduler.
 */
#include "Platform/Sim/SimAccessibility.h"

#include <functional>
#include <map>

#include "Platform/Platform.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPasteListener.h"
#include "Platform/Sim/SimPasteboards.h"

namespace Platform::Sim {

namespace {

constexpr double kLine = 16;
constexpr double kAdvance = 8;
constexpr double kInset = 2;
// Seconds, used when neither the element nor its application has a timeout of its own.
constexpr double kDefaultTimeout = 0.5;

// Each character is judged alone, so a carriage return followed by a line feed makes two breaks.
bool isBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

// Line and column of a UTF-16 position.
std::pair<int, int> position(const QString& text, qint64 index) {
    int line = 0;
    int column = 0;
    for (qint64 i = 0; i < index && i < text.size(); ++i) {
        if (isBreak(text[i])) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

QRectF cell(const QRectF& frame, int line, int column, double width) {
    const double top = frame.y() + frame.height() - kInset - line * kLine;
    return QRectF(frame.x() + kInset + column * kAdvance, top - kLine, width, kLine);
}

// Location and length as decimal text, so the range 5, 3 becomes 5,3. fromMarker reads the same
// form back.
QByteArray marker(const AXRange& range) {
    return QByteArray::number(range.location) + ',' + QByteArray::number(range.length);
}

std::optional<AXRange> fromMarker(const QByteArray& data) {
    const QList<QByteArray> parts = data.split(',');
    // Anything but two parts that both parse as integers gives nothing, which parameterized()
    // reports as a failure.
    if (parts.size() != 2) return std::nullopt;
    bool a = false;
    bool b = false;
    AXRange range{parts[0].toLongLong(&a), parts[1].toLongLong(&b)};
    if (!a || !b) return std::nullopt;
    return range;
}

AXAnswer answer(AXValue value) { return AXAnswer{std::move(value), AXError::success}; }
AXAnswer fail(AXError error) { return AXAnswer{std::monostate{}, error}; }

} // namespace

QRectF SimAccessibility::layoutBounds(const SimTextField& field, const AXRange& range) {
    const QString& text = field.value;
    if (range.length == 0) {
        const auto [line, column] = position(text, range.location);
        return cell(field.frame, line, column, 0);
    }
    const auto [line, column] = position(text, range.location);
    int width = 0;
    for (qint64 i = range.location; i < range.location + range.length && i < text.size(); ++i) {
        ++width;
        if (isBreak(text[i])) break;
    }
    return cell(field.frame, line, column, width * kAdvance);
}

// The bounds the field claims, which its caret setting may distort. Ranges that the setting
// doesn't concern get the true layout from the last line.
QRectF SimAccessibility::reported(const SimTextField& field, const AXRange& range) const {
    switch (field.caret) {
    case SimCaret::exact:
        break;
    case SimCaret::corner:
        return QRectF(0, 0, 0, 0);
    case SimCaret::emptyRangesHigh:
        // One line height up, since y grows upwards; ranges with text in them stay exact.
        if (range.length == 0) return layoutBounds(field, range).translated(0, kLine);
        break;
    case SimCaret::breakOnPreviousLine:
        if (range.length == 0 && range.location > 0 && range.location <= field.value.size() &&
            isBreak(field.value[range.location - 1])) {
            QRectF at = layoutBounds(field, AXRange{range.location - 1, 1});
            at.setWidth(0);
            return at;
        }
        break;
    }
    return layoutBounds(field, range);
}

// Only a field can be hidden; unknown ids and plain elements count as shown.
bool SimAccessibility::isHidden(quint64 id) const {
    auto it = m_nodes.find(id);
    return it != m_nodes.end() && it->second.field && it->second.field->hidden;
}

// The process must match as well as the id, so a handle that pairs a known id with another process
// finds nothing.
const SimAccessibility::Node* SimAccessibility::node(const AXElement& element) const {
    auto it = m_nodes.find(element.id);
    if (it == m_nodes.end() || it->second.pid != element.pid) return nullptr;
    return &it->second;
}

// The element's own timeout wins over its application's, and that over the default. Zero or less
// counts as not set.
double SimAccessibility::messagingTimeout(const AXElement& element) const {
    if (const Node* n = node(element); n && n->timeout > 0) return n->timeout;
    auto app = m_apps.find(element.pid);
    if (app != m_apps.end() && app->second.timeout > 0) return app->second.timeout;
    return kDefaultTimeout;
}

// The order decides which error is seen: a missing permission hides everything else, and an
// application that times out does so even for an element that no longer resolves.
AXError SimAccessibility::reachable(const AXElement& element) const {
    if (!m_desktop.accessibilityTrusted()) return AXError::notPermitted;
    if (!m_desktop.application(element.pid)) return AXError::cannotComplete;
    auto app = m_apps.find(element.pid);
    if (app != m_apps.end() && app->second.timesOut) {
        // Nothing blocks here. The time a caller would have waited is only added up in m_waited.
        m_waited += messagingTimeout(element);
        return AXError::cannotComplete;
    }
    if (!element.isApplication() && !node(element)) return AXError::failure;
    return AXError::success;
}

// Process and parent are taken from the parent handle, overwriting what the caller put in the
// node. The new id also goes into the parent's own list, which is where the window and child
// queries find it.
AXElement SimAccessibility::add(const AXElement& parent, Node n) {
    const quint64 id = m_nextID++;
    n.pid = parent.pid;
    n.parent = parent.id;
    if (parent.isApplication()) {
        m_apps[parent.pid].windows.append(id);
    } else if (Node* p = node(parent)) {
        p->children.append(id);
    }
    m_nodes.emplace(id, std::move(n));
    return AXElement{parent.pid, id};
}

AXElement SimAccessibility::addWindow(qint32 pid, const QRectF& frame) {
    Node n;
    n.role = QStringLiteral("AXWindow");
    n.frame = frame;
    const AXElement window = add(application(pid), std::move(n));
    App& app = m_apps[pid];
    // A new window takes the focus only while the application has no focused window, so adding a
    // second one leaves the first focused.
    if (!app.focusedWindow) app.focusedWindow = window.id;
    return window;
}

AXElement SimAccessibility::addElement(const AXElement& parent, const QString& role, const QRectF& frame) {
    Node n;
    n.role = role;
    n.frame = frame;
    return add(parent, std::move(n));
}

AXElement SimAccessibility::addField(const AXElement& parent, const SimTextField& field) {
    Node n;
    n.role = field.role;
    n.frame = field.frame;
    n.field = field;
    return add(parent, std::move(n));
}

void SimAccessibility::focus(qint32 pid, std::optional<AXElement> element) {
    // Passing no element clears the focused element but leaves the focused window as it was.
    App& app = m_apps[pid];
    app.focused = element ? std::optional<quint64>(element->id) : std::nullopt;
    // The focused window is the one that holds the element.
    for (quint64 id = element ? element->id : 0; id != 0;) {
        const Node& n = m_nodes.at(id);
        // A parent id of 0 means the node hangs directly under the application, which ends the
        // climb.
        if (n.parent == 0) {
            app.focusedWindow = id;
            break;
        }
        id = n.parent;
    }
}

void SimAccessibility::setFocusedWindow(qint32 pid, std::optional<AXElement> window) {
    m_apps[pid].focusedWindow = window ? std::optional<quint64>(window->id) : std::nullopt;
}

void SimAccessibility::setTimesOut(qint32 pid, bool on) { m_apps[pid].timesOut = on; }
void SimAccessibility::setFocusFails(qint32 pid, bool on) { m_apps[pid].focusFails = on; }

void SimAccessibility::setChildrenUnreadable(const AXElement& element, bool on) {
    if (Node* n = node(element)) n->childrenUnreadable = on;
}

void SimAccessibility::setFrame(const AXElement& element, const QRectF& frame) {
    if (Node* n = node(element)) n->frame = frame;
}

// Hands out the live field, so a change made through the reference shows in the next query. The
// element must be a field; this is asserted, not reported.
SimTextField& SimAccessibility::field(const AXElement& element) {
    Node* n = node(element);
    Q_ASSERT(n && n->field);
    return *n->field;
}

const QList<SimReceived>& SimAccessibility::received(const AXElement& element) const {
    // An unknown element gets this shared empty list, which keeps the returned reference valid.
    static const QList<SimReceived> none;
    const Node* n = node(element);
    return n ? n->received : none;
}

void SimAccessibility::setMessagingTimeout(const AXElement& element, double seconds) {
    if (element.isApplication()) {
        m_apps[element.pid].timeout = seconds;
    } else if (Node* n = node(element)) {
        n->timeout = seconds;
    }
}

AXAnswer SimAccessibility::appAttribute(qint32 pid, const QString& name) const {
    auto it = m_apps.find(pid);
    // An application with no entry answers like one without windows or focus, instead of failing
    // as unreachable.
    const App none;
    const App& app = it != m_apps.end() ? it->second : none;
    if (name == QLatin1String("AXRole")) return answer(QStringLiteral("AXApplication"));
    if (name == QLatin1String("AXFocusedUIElement")) {
        if (app.focusFails) return fail(AXError::failure);
        // A hidden field that holds the focus is reported as no focus at all, the same way it is
        // left out of its parent's children.
        if (!app.focused || isHidden(*app.focused)) return fail(AXError::noValue);
        return answer(AXElement{pid, *app.focused});
    }
    if (name == QLatin1String("AXFocusedWindow")) {
        if (!app.focusedWindow) return fail(AXError::noValue);
        return answer(AXElement{pid, *app.focusedWindow});
    }
    if (name == QLatin1String("AXWindows") || name == QLatin1String("AXChildren")) {
        // With no windows this is a successful empty list, unlike the children of an element,
        // where nothing to list is noValue.
        QList<AXElement> windows;
        for (quint64 id : app.windows)
            windows.append(AXElement{pid, id});
        return answer(windows);
    }
    return fail(AXError::attributeUnsupported);
}

// The caller must have checked that the node has a field.
AXAnswer SimAccessibility::fieldAttribute(const Node& n, const QString& name) const {
    const SimTextField& f = *n.field;
    if (f.refused.contains(name)) return fail(AXError::attributeUnsupported);
    const bool secure = f.subrole == QLatin1String("AXSecureTextField");
    if (name == QLatin1String("AXValue")) {
        // The received list grows with writes and pastes alike, so with valueHiddenAfterWrite
        // either one makes the value unreadable from then on.
        if (f.valueUnreadable || (f.valueHiddenAfterWrite && !n.received.isEmpty()))
            return fail(AXError::attributeUnsupported);
        // A password field shows bullets, never its text.
        return answer(secure ? QString(f.value.size(), QChar(0x2022)) : f.value);
    }
    if (name == QLatin1String("AXNumberOfCharacters")) return answer(qint64(f.value.size()));
    if (name == QLatin1String("AXSelectedText")) {
        if (secure) return fail(AXError::attributeUnsupported);
        return answer(f.value.mid(f.selection.location, f.selection.length));
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        // Web content describes its selection by text markers only and other fields by ranges
        // only, so exactly one of this attribute and AXSelectedTextMarkerRange can succeed. The
        // bounds queries in parameterized() are split the same way.
        if (f.webContent) return fail(AXError::attributeUnsupported);
        return answer(f.selection);
    }
    if (name == QLatin1String("AXSelectedTextMarkerRange")) {
        if (!f.webContent) return fail(AXError::attributeUnsupported);
        return answer(AXTextMarkerRange{marker(f.selection)});
    }
    if (name == QLatin1String("AXEditableAncestor")) {
        if (!f.editableAncestor) return fail(AXError::noValue);
        return answer(AXElement{n.pid, n.parent});
    }
    if (name == QLatin1String("AXSubrole")) {
        if (f.subrole.isEmpty()) return fail(AXError::noValue);
        return answer(f.subrole);
    }
    return fail(AXError::attributeUnsupported);
}

AXAnswer SimAccessibility::attribute(const AXElement& element, const QString& name) const {
    if (const AXError error = reachable(element); error != AXError::success) return fail(error);
    if (element.isApplication()) return appAttribute(element.pid, name);
    const Node& n = *node(element);
    if (n.field) {
        // The names a field answers for itself. Others, such as AXRole and AXFrame, fall through
        // to the answers shared with plain elements.
        static const QSet<QString> ownNames = {
            QStringLiteral("AXValue"),         QStringLiteral("AXNumberOfCharacters"),
            QStringLiteral("AXSelectedText"),  QStringLiteral("AXSelectedTextRange"),
            QStringLiteral("AXSelectedTextMarkerRange"), QStringLiteral("AXEditableAncestor"),
            QStringLiteral("AXSubrole"),
        };
        // Checked before the names are split, so a field can refuse the shared attributes too.
        if (n.field->refused.contains(name)) return fail(AXError::attributeUnsupported);
        if (ownNames.contains(name)) return fieldAttribute(n, name);
    }
    if (name == QLatin1String("AXRole")) return answer(n.role);
    if (name == QLatin1String("AXSubrole") || name == QLatin1String("AXEditableAncestor")) return fail(AXError::noValue);
    if (name == QLatin1String("AXFrame")) {
        if (n.frame.isNull()) return fail(AXError::noValue);
        return answer(n.frame);
    }
    if (name == QLatin1String("AXParent")) return answer(AXElement{n.pid, n.parent});
    if (name == QLatin1String("AXChildren")) {
        if (n.childrenUnreadable) return fail(AXError::cannotComplete);
        QList<AXElement> out;
        for (quint64 id : n.children)
            if (!isHidden(id)) out.append(AXElement{n.pid, id});
        // An element whose children are all hidden looks the same as one without children.
        if (out.isEmpty()) return fail(AXError::noValue);
        return answer(out);
    }
    if (name == QLatin1String("AXWindow")) {
        // Starts at the element itself, so a window answers with its own handle.
        for (quint64 id = element.id; id != 0;) {
            const Node& up = m_nodes.at(id);
            if (up.parent == 0) return answer(AXElement{n.pid, id});
            id = up.parent;
        }
        return fail(AXError::noValue);
    }
    return fail(AXError::attributeUnsupported);
}

AXAnswer SimAccessibility::parameterized(const AXElement& element, const QString& name,
                                         const AXValue& parameter) const {
    if (const AXError error = reachable(element); error != AXError::success) return fail(error);
    const Node* n = node(element);
    if (!n || !n->field) return fail(AXError::attributeUnsupported);
    const SimTextField& f = *n->field;
    if (f.refused.contains(name)) return fail(AXError::attributeUnsupported);
    // Handled ahead of the range check below, because a marker parameter doesn't hold an AXRange
    // and would be turned away there.
    if (name == QLatin1String("AXBoundsForTextMarkerRange")) {
        const auto* m = std::get_if<AXTextMarkerRange>(&parameter);
        const std::optional<AXRange> range = m ? fromMarker(m->data) : std::nullopt;
        if (!f.webContent || !range) return fail(AXError::failure);
        return answer(reported(f, *range));
    }
    const auto* range = std::get_if<AXRange>(&parameter);
    // A range may touch the end of the text but not pass it: with five characters, 5, 0 is
    // accepted and 4, 2 fails.
    if (!range || range->location < 0 || range->length < 0 || range->location + range->length > f.value.size())
        return fail(AXError::failure);
    if (name == QLatin1String("AXBoundsForRange")) {
        if (f.webContent) return fail(AXError::attributeUnsupported);
        return answer(reported(f, *range));
    }
    if (name == QLatin1String("AXStringForRange")) return answer(f.value.mid(range->location, range->length));
    return fail(AXError::attributeUnsupported);
}

// Scheduled callbacks come here later, so the node is looked up afresh by id and a missing one is
// ignored.
void SimAccessibility::replaceSelection(quint64 id, const QString& text, SimReceived::Kind kind) {
    auto it = m_nodes.find(id);
    if (it == m_nodes.end() || !it->second.field) return;
    SimTextField& f = *it->second.field;
    // The value can be changed through field() without moving the selection, so the selection is
    // fitted to the current text first. With hello, selection 1, 3 and the text X, the value
    // becomes hXo and the caret lands at 2.
    const qint64 at = std::clamp<qint64>(f.selection.location, 0, f.value.size());
    const qint64 length = std::clamp<qint64>(f.selection.length, 0, f.value.size() - at);
    f.value.replace(at, length, text);
    f.selection = AXRange{at + text.size(), 0};
    it->second.received.append(SimReceived{kind, text, Platform::clock().monotonic()});
}

AXError SimAccessibility::setAttribute(const AXElement& element, const QString& name, const AXValue& value) {
    if (const AXError error = reachable(element); error != AXError::success) return error;
    Node* n = node(element);
    if (!n) return AXError::attributeUnsupported;
    if (n->field) {
        SimTextField& f = *n->field;
        if (f.refused.contains(name)) return AXError::attributeUnsupported;
        if (name == QLatin1String("AXSelectedText")) {
            const auto* text = std::get_if<QString>(&value);
            if (!text) return AXError::failure;
            switch (f.writes) {
            case SimWrites::apply:
                replaceSelection(element.id, *text, SimReceived::Kind::write);
                return AXError::success;
            case SimWrites::ignore:
                // Claims success while the value and the received list stay untouched, so a caller
                // learns the truth only by reading back.
                return AXError::success;
            case SimWrites::refuse:
                return AXError::failure;
            case SimWrites::late: {
                // Success is answered at once and the text arrives lateBy later, replacing
                // whatever is selected at that moment. The id and a copy of the text are captured,
                // since the references used here end with the call.
                const quint64 id = element.id;
                const QString copy = *text;
                Platform::scheduler().after(f.lateBy, [this, id, copy] {
                    replaceSelection(id, copy, SimReceived::Kind::write);
                });
                return AXError::success;
            }
            }
        }
        if (name == QLatin1String("AXSelectedTextRange")) {
            const auto* range = std::get_if<AXRange>(&value);
            if (!range) return AXError::failure;
            // A range outside the text is pulled in rather than refused: with five characters, 4,
            // 9 becomes 4, 1.
            const qint64 at = std::clamp<qint64>(range->location, 0, f.value.size());
            f.selection = AXRange{at, std::clamp<qint64>(range->length, 0, f.value.size() - at)};
            return AXError::success;
        }
    }
    // Accepted for a window without changing any state; the focused window stays as it was.
    if (n->role == QLatin1String("AXWindow") && name == QLatin1String("AXMain")) return AXError::success;
    return AXError::attributeUnsupported;
}

AXError SimAccessibility::perform(const AXElement& element, const QString& action) {
    if (const AXError error = reachable(element); error != AXError::success) return error;
    const Node* n = node(element);
    if (!n || n->role != QLatin1String("AXWindow") || action != QLatin1String("AXRaise"))
        return AXError::attributeUnsupported;
    // Raising is recorded in call order and moves neither the focus nor the front application.
    m_raised.append(element);
    return AXError::success;
}

namespace {

// Listeners are kept apart from the class, keyed by the object's address. An entry stays until an
// empty handler is set for the same object.
std::map<const SimAccessibility*, std::function<bool(qint32)>>& pasteListeners() {
    static std::map<const SimAccessibility*, std::function<bool(qint32)>> listeners;
    return listeners;
}

} // namespace

void setPasteKeystrokeListener(const SimAccessibility& ax, std::function<bool(qint32 pid)> handler) {
    if (handler)
        pasteListeners()[&ax] = std::move(handler);
    else
        pasteListeners().erase(&ax);
}

bool pasteKeystrokeTaken(const SimAccessibility& ax, qint32 pid) {
    const auto found = pasteListeners().find(&ax);
    // Without a listener the key counts as not taken, and the paste goes on to the focused field.
    if (found == pasteListeners().end()) return false;
    const auto handler = found->second; // the handler may remove itself
    return handler(pid);
}

// The result tells whether the key could be posted, not whether text arrived: it is also true with
// no application in front, nothing focused or a field that ignores pastes.
bool SimAccessibility::postPasteKeystroke() {
    if (!m_desktop.canPostEvents()) return false;
    ++m_pasteKeystrokes;
    const std::optional<RunningApplication> front = m_desktop.frontmostApplication();
    if (!front) return true;
    // The listener comes first, and one that takes the key keeps the paste from the focused field.
    if (pasteKeystrokeTaken(*this, front->pid)) return true;
    auto app = m_apps.find(front->pid);
    if (app == m_apps.end() || !app->second.focused) return true;
    const quint64 id = *app->second.focused;
    const Node& n = m_nodes.at(id);
    if (!n.field || n.field->ignoresPaste) return true;
    // The application asks the clipboard's owner for the data a moment
    // later, and inserts what it gets then.
    Platform::scheduler().after(n.field->fetchDelay, [this, id, pid = front->pid] {
        // Fetched before dropsPaste is looked at, so the clipboard is asked for its data even when
        // the field then throws it away.
        const PasteboardItems items = m_clipboard.fetch(pid);
        if (items.isEmpty() || m_nodes.at(id).field->dropsPaste) return;
        // Only the first item counts. If it holds both types, kPlainTextType wins; if it holds
        // neither, nothing is inserted or recorded.
        const PasteboardContents& first = items.first();
        for (const QString& type : {kPlainTextType, QStringLiteral("text/plain")}) {
            if (first.contains(type)) {
                replaceSelection(id, QString::fromUtf8(first.value(type)), SimReceived::Kind::paste);
                return;
            }
        }
    });
    return true;
}

} // namespace Platform::Sim
