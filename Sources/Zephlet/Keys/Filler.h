#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/Accessibility.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Zephlet/Keys/FillerTarget.h"

// Reading the focused field of another application and putting text into it.
// Every refused, failed or timed-out accessibility call gives an absent
// value, never an error. Main thread only.
namespace Filler {

using Platform::AXElement;
using Platform::AXRange;

// Messaging time-outs: application elements used for the focus, and
// elements used to find or raise a window.
inline constexpr double kFocusTimeout = 0.3;
inline constexpr double kWindowTimeout = 0.1;

// ---- Attribute readers ----
std::optional<QString> stringAttribute(const AXElement& element, const QString& name);
std::optional<AXElement> elementAttribute(const AXElement& element, const QString& name);
std::optional<QList<AXElement>> elementsAttribute(const AXElement& element, const QString& name);
std::optional<AXRange> rangeAttribute(const AXElement& element, const QString& name);
std::optional<qint64> characterCount(const AXElement& element);

// ---- Focus ----
Target captureTarget();
FocusKind focusKind(const AXElement& element);
// The pure rule behind focusKind(element).
FocusKind focusKind(const std::optional<QString>& role, const std::optional<QString>& subrole, bool editableAncestor);
bool focusedWindowIsOpaque(const AXElement& application);
// The roles below an element, depth first, at most `limit` from at most
// `depth` levels; none when the element's own children cannot be read. An
// absent entry is a role that could not be read.
std::optional<QList<std::optional<QString>>> descendantRoles(const AXElement& element, int depth = 3, int limit = 10);
bool isOpaque(const std::optional<QList<std::optional<QString>>>& roles);
Target sandboxTarget(const std::optional<Platform::RunningApplication>& app);
std::optional<qint32> secureInputPid();
bool focusIsSecure();
struct Focused {
    std::optional<qint32> pid;
    std::optional<AXElement> element;
};
Focused focusedElement();

// ---- Geometry ----
// The character at the caret, the one before it, and whether that one is a
// line break. Locations are UTF-16 offsets; a surrogate pair has length 2.
struct NeighborPlan {
    std::optional<AXRange> after;
    std::optional<AXRange> before;
    bool breakBefore = false;
    bool operator==(const NeighborPlan&) const = default;
};
// A rectangle as the application reported it, or none when it is missing:
// zero height, or a zero-width point at the screen's corner.
std::optional<QRectF> valid(const QRectF& rect);
bool sameLine(const QRectF& a, const QRectF& b);
std::optional<QRectF> frame(const AXElement& element);
std::optional<QRectF> bounds(const AXElement& element, const QString& attribute, const Platform::AXValue& parameter);
std::optional<QRectF> caretRect(const AXElement& element);
QRectF correctedByNeighbors(const QRectF& reported, const AXElement& element, const Platform::AXValue& selection);
NeighborPlan neighborPlan(qint64 location, const QString& around, qint64 lo);
std::optional<AXRange> nearestReference(const QString& text, qint64 lo, qint64 location);
std::optional<double> zeroWidthShift(const AXElement& element, qint64 near, qint64 textLength);
std::optional<double> zeroWidthShift(const QRectF& zero, const QRectF& character);
std::optional<QRectF> fieldRect(const AXElement& element);
std::optional<QRectF> focusedWindowRect(const AXElement& application);
std::optional<QRectF> windowFrame(const Target& target);
std::optional<AXElement> window(const Target& target);
void askToTakeKeyboard(const std::optional<AXElement>& window);
std::optional<QString> string(const AXElement& element, qint64 location, qint64 length);

// ---- Filling ----
// How the text was put in.
enum class Method {
    direct,   // written through accessibility and seen in the field
    paste,    // pasted with the paste keystroke
    copyOnly, // only left on the clipboard for the user to paste
    none,     // nothing was done: the caller keeps the text
};
QString methodName(Method method); // "direct", "paste", "copyOnly", "none"

// Why a fill fell short of putting the text in unseen.
enum class Shortfall {
    none,
    noPermission,     // the program may not post keys: the text is on the clipboard
    targetLeft,       // the field left the front before the paste: the text is on the clipboard
    pasteUnconfirmed, // the application has not asked for the pasted data (yet): it may still paste when
                      // it wakes, so the text stays in the bar and nobody is told to paste
    keystrokeFailed,  // the paste keystroke could not be posted: the text is on the clipboard
    unverified,       // written, but the field cannot be read back: the text is on the clipboard too
    passwordField,    // a password field never receives a fill
    clipboardUnsaved, // the clipboard's owner did not answer: nothing was pasted over the user's
                      // clipboard, which stays as it was; the text stays in the bar
};

struct Filled {
    Method method = Method::none;
    Shortfall shortfall = Shortfall::none;
    // The notice to show the user, or an empty text when there is nothing
    // to say.
    QString notice() const;
    bool operator==(const Filled&) const = default;
};

// The outcome of one direct write.
enum class DirectWrite {
    landed,     // the field's value changed
    notLanded,  // refused, or nothing to compare with: nothing changed
    timedOut,   // accepted, but the value stayed unchanged for the whole wait
    unverified, // accepted, and the value cannot be read back
};

// The paste action handed to the caller's before-paste step; the step must
// run it exactly once, when the application is ready.
using PasteAction = std::function<void()>;
using BeforePaste = std::function<void(PasteAction)>;

// Puts text into the target's field: a checked direct write, else a paste
// that keeps the user's clipboard, else the clipboard alone. `completion`
// runs exactly once.
void fill(const QString& text, const Target& target, BeforePaste beforePaste, std::function<void(Filled)> completion);
void writeDirectly(const QString& text, const AXElement& element, std::function<void(DirectWrite)> completion);

enum class PasteResult {
    pasted,     // the keystroke went out (and, where the desktop tells, the data was fetched)
    notFetched, // nobody asked for the data in time: the text stays on the clipboard
    notPosted,  // the keystroke could not be posted: the text stays on the clipboard
    notSaved,   // the user's clipboard could not be read in time: nothing was pasted, nothing changed
};
// Pastes the text and gives the user's clipboard back once the application
// has taken the data, or `landed` (where given) sees it in the field
// (without either signal, 0.4 s after the keystroke). `done` runs once the
// paste had its time (at least 0.1 s after the keystroke). The user's
// items are read first, for at most kSaveDeadline.
void pasteKeepingClipboard(const QString& text, std::function<void(PasteResult)> done,
                           std::function<bool()> landed = nullptr);
void paste(const QString& text);
// Posts the paste keystroke, tagged as the program's own.
bool postPaste();

// The clipboard's items and their restoration.
Platform::PasteboardItems snapshot(const Platform::Pasteboard& board);
void restore(const Platform::PasteboardItems& items, Platform::Pasteboard& board);
// The user's own clipboard items: those a paste still holds to give back
// (it then leaves the clipboard alone), else what the clipboard holds.
Platform::PasteboardItems userItems();
// Gives the user's items back at once when the latest paste still holds
// them and the clipboard still has its text (a paste that did not take).
void giveBackNow();
// Leaves the text on the clipboard for the user, unmarked and never restored.
void copyOnly(const QString& text);

// The pasteboard type that tells clipboard managers to skip an entry.
inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");
// KDE's mark of a secret entry, which Klipper and others keep out of their
// history.
inline const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");
// How long the restore waits for the application to fetch the pasted data,
// and how long it waits without that signal.
inline constexpr double kFetchCap = 1.5;
inline constexpr double kRestoreDelay = 0.4;
// How long a paste the application has not fetched by kFetchCap keeps the
// text on the clipboard for a late fetch before the user's items return.
inline constexpr double kLateFetchCap = 5;
// How long the user's clipboard may take to read before a paste: an owner
// slower than this is taken for hung.
inline constexpr double kSaveDeadline = 1.0;

QString spaced(const QString& text, const std::optional<QString>& characterBefore);
std::optional<QString> characterBeforeCaret(const AXElement& element);
// The same, told apart from a field that cannot be read: none when the
// value or the caret cannot be read, an empty text at the field's start.
// Each read is remembered for the field.
std::optional<QString> readCharacterBefore(const AXElement& element);
// What the field showed before its caret when last read (none when never).
std::optional<QString> lastCharacterBefore(const AXElement& element);
// Forgets what fields showed (a desktop of new applications).
void forgetCharacterBefore();
std::optional<int> occurrences(const QString& text, const Target& target);

// ---- Applications ----
// Applications in which a direct write timed out during this run; they get
// the paste at once. Keyed by bundle identifier (the empty string for none).
QSet<QString>& pasteOnlyApps();
const QSet<QString>& alwaysPasteApps();
const QSet<QString>& writeApps();
const QSet<QString>& returnSendsApps();
const QSet<QString>& browsers();
const QSet<QString>& chromiumBrowsers();
const QSet<QString>& mailApps();
const QSet<QString>& terminals();
bool isTerminal(const std::optional<QString>& bundleID);
bool isWebContent(const QString& bundleID, const std::optional<QString>& bundleLocation);
bool isElectron(const std::optional<QString>& bundleLocation);

} // namespace Filler
