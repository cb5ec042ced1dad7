#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace Platform {

// One interface element of another application (a window, a text field, the
// application itself), as an opaque handle. Two handles are equal exactly
// when they name the same element; copies are independent and stay valid
// (an element that went away answers every question with a failure).
struct AXElement {
    qint32 pid = 0;
    quint64 id = 0; // 0 is the application element of `pid`
    bool isApplication() const { return id == 0; }
    bool operator==(const AXElement&) const = default;
};

// A UTF-16 range of an element's text.
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

// A position in web content that only the application can interpret.
struct AXTextMarkerRange {
    QByteArray data;
    bool operator==(const AXTextMarkerRange&) const = default;
};

// A value of an attribute or a parameter. Rectangles (the element's "AXFrame",
// the answers of "AXBoundsForRange" and "AXBoundsForTextMarkerRange") are in
// the program's global coordinates: origin bottom-left of the main screen, y
// up. Each platform converts its own coordinates at the edge.
using AXValue = std::variant<std::monostate, QString, bool, qint64, AXRange, AXTextMarkerRange, QRectF, AXElement,
                             QList<AXElement>>;

// Why a call gave no answer. Failures are never errors for the program: the
// caller turns each into an absent value.
enum class AXError {
    success,
    noValue,              // the element answers and has no such value
    attributeUnsupported, // the element has no such attribute or refuses it
    cannotComplete,       // the application did not answer in time, or went away
    notPermitted,         // this program has no access to other applications
    failure,              // anything else
};

struct AXAnswer {
    AXValue value;
    AXError error = AXError::failure;
    bool ok() const { return error == AXError::success; }
};

// Other applications' interface elements as the accessibility layer shows
// them. Attribute and action names are the program's terms: "AXRole",
// "AXSubrole", "AXValue", "AXSelectedText", "AXSelectedTextRange",
// "AXSelectedTextMarkerRange", "AXNumberOfCharacters", "AXFrame",
// "AXParent", "AXChildren", "AXWindow", "AXWindows", "AXFocusedWindow",
// "AXFocusedUIElement", "AXEditableAncestor", "AXMain"; parameterised
// "AXBoundsForRange", "AXStringForRange", "AXBoundsForTextMarkerRange"; the
// action "AXRaise". Roles read as "AXTextField", "AXTextArea", "AXComboBox",
// "AXWindow", "AXGroup", "AXButton", "AXImage", "AXScrollArea", ...; a
// password field has the subrole "AXSecureTextField".
//
// Every call is synchronous and bounded by the element's messaging time-out.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The element of a running application.
    AXElement application(qint32 pid) const { return AXElement{pid, 0}; }

    virtual AXAnswer attribute(const AXElement& element, const QString& name) const = 0;
    virtual AXAnswer parameterized(const AXElement& element, const QString& name, const AXValue& parameter) const = 0;
    virtual AXError setAttribute(const AXElement& element, const QString& name, const AXValue& value) = 0;
    virtual AXError perform(const AXElement& element, const QString& action) = 0;
    // How long calls on this element (and, for an application element, on
    // every element of it) may wait for the application; 0 restores the
    // program-wide default.
    virtual void setMessagingTimeout(const AXElement& element, double seconds) = 0;

    // The process that holds secure keyboard entry (a password prompt that
    // took the whole keyboard), when one does.
    virtual std::optional<qint32> secureInputOwner() const = 0;

    // Posts the paste keystroke (Command+V in the program's keys) to the
    // application in front, tagged as this program's own event. False when
    // nothing could be posted.
    virtual bool postPasteKeystroke() = 0;

    // From now on, keep track of the element that has the focus in each
    // application, starting with the one in front. Where a desktop hides
    // the focus while a hot key is held (its grab), the field the user
    // pressed it in is then still known. Nothing where the platform
    // answers focus questions directly.
    virtual void followFocus() {}
};

} // namespace Platform
