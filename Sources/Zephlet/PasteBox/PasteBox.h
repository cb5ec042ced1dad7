#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// The paste box's vocabulary: the look of a chat application's input box
// (its profile), the box measured in one chat window, and why a
// measurement or the keyboard went elsewhere. Pure values; any thread.
namespace PasteBox {

struct RGB {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RGB&) const = default;

    // {"r": .., "g": .., "b": ..}, each an integer 0 to 255. Any member
    // missing, not an integer or out of range: nothing. Other members are
    // ignored.
    static std::optional<RGB> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    // "r,g,b" in decimal, as the log writes a colour.
    QString text() const;
};

// Sum of the three absolute channel differences.
int distance(RGB a, RGB b);
// r + g + b.
inline int brightness(RGB c) { return int(c.r) + c.g + c.b; }

struct Insets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Insets&) const = default;
};

// The look of one chat application's input box in one appearance.
struct Profile {
    QString bundleID;
    bool dark = false;
    RGB background;
    std::optional<RGB> border; // without it no box can be found
    Insets textInsets;         // points, from the outline's outer edge to the text
    std::optional<QString> fontName;
    double fontSize = 0;
    double lineHeight = 0;
    double firstBaseline = 0;
    double cjkBaselineDrop = 0;
    RGB textColor;
    RGB caretColor;
    double caretWidth = 0; // points
    RGB selectionColor;
    QSet<QString> measured; // which values were measured on the real application
    bool operator==(const Profile&) const = default;
};

// The input box measured in one chat window; rectangles and points in
// global program coordinates (origin bottom left, y up).
struct Box {
    qint32 pid = 0;
    quint32 windowID = 0;
    QRectF windowFrame;
    QRectF textArea;
    RGB background;
    bool empty = true;
    std::optional<QPointF> lastLineEnd; // absent when empty
    bool dark = false;
    QDateTime measuredAt;
    bool operator==(const Box&) const = default;
};

// Why the keyboard goes back to the chat application.
enum class Handoff {
    toolbar, mention, pasteMedia, appScreenshot, sendButton, voice, quote,
    clickMessages, switchChat, switchApp, escape, otherShortcut, quit,
};
QString name(Handoff handoff);

// Why a measurement gave no box. The order of the cases is the order in
// which the measurer checks them.
enum class Lost { noPermission, notFound, draft, caretInsideDraft, windowGone, noCapture };
QString name(Lost lost);

// Why the tracker asks for a new measurement.
enum class Remeasure { mouseUp, windowMoved, appActivated, appearanceChanged, afterPlace, spaceChanged };
QString name(Remeasure why);

// The built-in profiles, in lookup order.
const QList<Profile>& profiles();
// The identifier of the application a profile serves that the desktop
// names `id`: the identifier itself, or the window class (WM_CLASS) its
// Linux client sets; none for any other application.
std::optional<QString> servedApplication(const QString& id);
// The first built-in profile of that application (its exact identifier or
// its Linux client's exact window class) and appearance; the profile
// carries the identifier.
std::optional<Profile> profile(const QString& bundleID, bool dark);

} // namespace PasteBox
