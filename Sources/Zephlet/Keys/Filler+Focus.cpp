#include "Platform/Platform.h"
#include "Zephlet/Keys/Filler.h"

namespace Filler {

using Platform::AXAnswer;
using Platform::AXError;

namespace {

Platform::Accessibility& ax() { return Platform::accessibility(); }

Target::App appOf(const Platform::RunningApplication& app) {
    Target::App out;
    out.pid = app.pid;
    if (!app.bundleID.isEmpty()) out.bundleID = app.bundleID;
    if (!app.name.isEmpty()) out.name = app.name;
    return out;
}

} // namespace

QString rawValue(FocusKind kind) {
    switch (kind) {
    case FocusKind::editable: return QStringLiteral("editable");
    case FocusKind::secure: return QStringLiteral("secure");
    case FocusKind::notEditable: return QStringLiteral("notEditable");
    case FocusKind::unknown: return QStringLiteral("unknown");
    case FocusKind::opaque: return QStringLiteral("opaque");
    }
    return {};
}

std::optional<FocusKind> focusKindFromRaw(const QString& raw) {
    for (FocusKind kind :
         {FocusKind::editable, FocusKind::secure, FocusKind::notEditable, FocusKind::unknown, FocusKind::opaque})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

bool Target::isSameField(const Target& other) const {
    if (app.has_value() != other.app.has_value()) return false;
    if (app && app->pid != other.app->pid) return false;
    return element == other.element;
}

// ---- Attribute readers ----

std::optional<QString> stringAttribute(const AXElement& element, const QString& name) {
    const AXAnswer a = ax().attribute(element, name);
    if (!a.ok()) return std::nullopt;
    if (const auto* s = std::get_if<QString>(&a.value)) return *s;
    return std::nullopt;
}

std::optional<AXElement> elementAttribute(const AXElement& element, const QString& name) {
    const AXAnswer a = ax().attribute(element, name);
    if (!a.ok()) return std::nullopt;
    if (const auto* e = std::get_if<AXElement>(&a.value)) return *e;
    return std::nullopt;
}

std::optional<QList<AXElement>> elementsAttribute(const AXElement& element, const QString& name) {
    const AXAnswer a = ax().attribute(element, name);
    if (!a.ok()) return std::nullopt;
    if (const auto* list = std::get_if<QList<AXElement>>(&a.value)) return *list;
    return std::nullopt;
}

std::optional<AXRange> rangeAttribute(const AXElement& element, const QString& name) {
    const AXAnswer a = ax().attribute(element, name);
    if (!a.ok()) return std::nullopt;
    if (const auto* r = std::get_if<AXRange>(&a.value)) return *r;
    return std::nullopt;
}

std::optional<qint64> characterCount(const AXElement& element) {
    const AXAnswer a = ax().attribute(element, QStringLiteral("AXNumberOfCharacters"));
    if (!a.ok()) return std::nullopt;
    if (const auto* n = std::get_if<qint64>(&a.value)) return *n;
    return std::nullopt;
}

// ---- Focus ----

FocusKind focusKind(const std::optional<QString>& role, const std::optional<QString>& subrole, bool editableAncestor) {
    if (subrole == QLatin1String("AXSecureTextField")) return FocusKind::secure;
    if (role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea") ||
        role == QLatin1String("AXComboBox"))
        return FocusKind::editable;
    if (editableAncestor) return FocusKind::editable;
    return FocusKind::notEditable;
}

FocusKind focusKind(const AXElement& element) {
    const AXAnswer role = ax().attribute(element, QStringLiteral("AXRole"));
    if (!role.ok()) return FocusKind::unknown;
    const bool editableAncestor = ax().attribute(element, QStringLiteral("AXEditableAncestor")).ok();
    std::optional<QString> roleText;
    if (const auto* s = std::get_if<QString>(&role.value)) roleText = *s;
    return focusKind(roleText, stringAttribute(element, QStringLiteral("AXSubrole")), editableAncestor);
}

namespace {

enum class Children { some, none, unreadable };

Children childrenOf(const AXElement& element, QList<AXElement>& out) {
    const AXAnswer a = ax().attribute(element, QStringLiteral("AXChildren"));
    if (a.error == AXError::noValue) return Children::none;
    if (!a.ok()) return Children::unreadable;
    const auto* list = std::get_if<QList<AXElement>>(&a.value);
    if (!list) return Children::none;
    out = *list;
    return Children::some;
}

void walk(const QList<AXElement>& children, int depth, int maxDepth, int limit, QList<std::optional<QString>>& roles) {
    for (const AXElement& child : children) {
        if (roles.size() >= limit) return;
        roles.append(stringAttribute(child, QStringLiteral("AXRole")));
        if (depth < maxDepth) {
            QList<AXElement> grandChildren;
            if (childrenOf(child, grandChildren) == Children::some)
                walk(grandChildren, depth + 1, maxDepth, limit, roles);
        }
    }
}

} // namespace

std::optional<QList<std::optional<QString>>> descendantRoles(const AXElement& element, int depth, int limit) {
    QList<AXElement> children;
    const Children read = childrenOf(element, children);
    if (read == Children::unreadable) return std::nullopt;
    QList<std::optional<QString>> roles;
    walk(children, 1, depth, limit, roles);
    return roles;
}

bool isOpaque(const std::optional<QList<std::optional<QString>>>& roles) {
    if (!roles || roles->size() > 9) return false;
    for (const std::optional<QString>& role : *roles) {
        if (!role) return false;
        if (*role != QLatin1String("AXButton") && *role != QLatin1String("AXGroup") &&
            *role != QLatin1String("AXImage"))
            return false;
    }
    return true;
}

namespace {

// Whether the focused window is drawn by the application itself; none when
// the application did not answer in time (slow or hung), which says nothing
// about the window.
std::optional<bool> readFocusedWindowOpaque(const AXElement& application) {
    const AXAnswer answer = ax().attribute(application, QStringLiteral("AXFocusedWindow"));
    if (answer.error == AXError::cannotComplete) return std::nullopt;
    const auto* window = answer.ok() ? std::get_if<AXElement>(&answer.value) : nullptr;
    if (!window) return false;
    const std::optional<QList<std::optional<QString>>> roles = descendantRoles(*window);
    if (!roles) return std::nullopt;
    return isOpaque(roles);
}

// The kind a focus that is not a field reads as, from its window: unknown
// while the window cannot be read.
FocusKind kindFromWindow(const AXElement& application) {
    const std::optional<bool> opaque = readFocusedWindowOpaque(application);
    if (!opaque) return FocusKind::unknown;
    return *opaque ? FocusKind::opaque : FocusKind::notEditable;
}

} // namespace

bool focusedWindowIsOpaque(const AXElement& application) { return readFocusedWindowOpaque(application).value_or(false); }

std::optional<qint32> secureInputPid() {
    const std::optional<qint32> pid = ax().secureInputOwner();
    if (pid && *pid > 0) return pid;
    return std::nullopt;
}

Target sandboxTarget(const std::optional<Platform::RunningApplication>& app) {
    Target target;
    if (!app) return target;
    target.app = appOf(*app);
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows()) {
        if (w.ownerPid == app->pid) {
            target.windowRect = w.frame;
            break;
        }
    }
    target.focus = secureInputPid() == app->pid ? FocusKind::secure : FocusKind::opaque;
    return target;
}

Target captureTarget() {
    const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
    if (!readsOtherApps) return sandboxTarget(front);
    Target target;
    if (front) target.app = appOf(*front);
    target.terminal = front && isTerminal(front->bundleID);
    if (!Platform::permissions().accessibilityTrusted() || !front) return target;

    const AXElement application = ax().application(front->pid);
    ax().setMessagingTimeout(application, kFocusTimeout);
    const AXAnswer focused = ax().attribute(application, QStringLiteral("AXFocusedUIElement"));
    const auto* element = focused.ok() ? std::get_if<AXElement>(&focused.value) : nullptr;
    if (!element) {
        if (focused.error == AXError::noValue) target.focus = kindFromWindow(application);
    } else {
        target.element = *element;
        target.focus = focusKind(*element);
        if (target.focus == FocusKind::editable)
            target.terminal = stringAttribute(*element, QStringLiteral("AXSubrole")) == QLatin1String("AXTerminal");
        if (target.focus == FocusKind::editable || target.focus == FocusKind::unknown) {
            target.caretRect = caretRect(*element);
            target.fieldRect = fieldRect(*element);
            // Remembered for a fill the field may be too slow to answer.
            if (target.focus == FocusKind::editable) (void)readCharacterBefore(*element);
        } else if (target.focus == FocusKind::notEditable) {
            const std::optional<QString> role = stringAttribute(*element, QStringLiteral("AXRole"));
            if (role == QLatin1String("AXWindow") || role == QLatin1String("AXApplication") ||
                role == QLatin1String("AXGroup"))
                target.focus = kindFromWindow(application);
        }
    }
    target.windowRect = focusedWindowRect(application);
    return target;
}

Focused focusedElement() {
    Focused out;
    const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
    if (!front) return out;
    out.pid = front->pid;
    if (!readsOtherApps || !Platform::permissions().accessibilityTrusted()) return out;
    const AXElement application = ax().application(front->pid);
    ax().setMessagingTimeout(application, kFocusTimeout);
    out.element = elementAttribute(application, QStringLiteral("AXFocusedUIElement"));
    return out;
}

bool focusIsSecure() {
    if (readsOtherApps) {
        const Focused focused = focusedElement();
        return focused.element &&
               stringAttribute(*focused.element, QStringLiteral("AXSubrole")) == QLatin1String("AXSecureTextField");
    }
    const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
    return front && secureInputPid() == front->pid;
}

} // namespace Filler
