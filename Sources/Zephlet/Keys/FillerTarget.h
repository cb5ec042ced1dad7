#pragma once

#include <QRectF>
#include <QString>

#include <optional>

#include "Platform/Accessibility.h"

// The snapshot of where the keyboard focus is, which every way of putting
// text into another application starts from.
namespace Filler {

// True when the program may read other applications' fields: it does not run
// in an application sandbox. Sandboxed, it works from the window list and the
// secure-input owner alone.
inline const bool readsOtherApps = !qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");

// Whether the system names its privacy panes by their newer names. No
// desktop this program runs on does.
inline constexpr bool accessibilityRenamed = false;

// What kind of focus a target has: how much of it could be seen.
enum class FocusKind {
    editable,    // a text field, text area or combo box, or inside an editable area (web content)
    secure,      // a password field, or (sandboxed) the application holds secure keyboard entry
    notEditable, // a focused element that takes no text
    unknown,     // nothing could be read
    opaque,      // the window shows next to nothing, so its field cannot be seen
};
QString rawValue(FocusKind kind);
std::optional<FocusKind> focusKindFromRaw(const QString& raw);

// The focused field of the application in front, captured at one moment.
// `app` and `element` are fixed at capture; the coordinator may update the
// rest. Rectangles are in global coordinates (origin bottom-left, y up).
struct Target {
    struct App {
        qint32 pid = 0;
        std::optional<QString> bundleID;
        std::optional<QString> name;
    };
    std::optional<App> app;
    std::optional<Platform::AXElement> element;
    std::optional<QRectF> caretRect;
    std::optional<QRectF> fieldRect;
    std::optional<QRectF> windowRect;
    // The height of the application's input area above its window's bottom
    // edge; never set by a capture.
    std::optional<double> inputTop;
    // The measured input box of a chat window; never set by a capture.
    std::optional<QRectF> inputBox;
    FocusKind focus = FocusKind::unknown;
    // The application is a terminal, or the focused element is one: what
    // it takes goes to a shell (a sudo prompt too), so the bar keeps out.
    bool terminal = false;

    // Whether both denote the same field: the same process (or both without
    // an application) and the same element (or both without one).
    bool isSameField(const Target& other) const;
    // The application's bundle identifier, or the empty string.
    QString bundleKey() const { return app && app->bundleID ? *app->bundleID : QString(); }
    // The application's name for the log, "unknown" when absent.
    QString appName() const { return app && app->name && !app->name->isEmpty() ? *app->name : QStringLiteral("unknown"); }
};

} // namespace Filler
