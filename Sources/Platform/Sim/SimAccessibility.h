#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <optional>

#include "Platform/Accessibility.h"

namespace Platform::Sim {

class SimDesktop;
class SimClipboard;

// How a simulated field takes a write of its selected text.
enum class SimWrites {
    apply,  // replaces the selection at once
    ignore, // answers success and changes nothing
    refuse, // answers a failure and changes nothing
    late,   // answers success and changes `lateBy` seconds later
};

// How a simulated field reports the bounds of its text.
enum class SimCaret {
    exact,
    emptyRangesHigh,     // every empty range is reported one line too high
    breakOnPreviousLine, // a caret after a line break shows at the end of the line before
    corner,              // every bound is a zero rectangle at the screen's corner
};

// A text field of a simulated application, with the ways real applications
// get it wrong.
struct SimTextField {
    QString role = QStringLiteral("AXTextField");
    QString subrole;               // "AXSecureTextField" for a password field
    bool editableAncestor = false; // web content: an element inside an editable area
    QString value;
    AXRange selection;
    QRectF frame{100, 500, 400, 100};

    SimWrites writes = SimWrites::apply;
    double lateBy = 0.1;
    bool valueUnreadable = false;       // "AXValue" is never given
    bool valueHiddenAfterWrite = false; // "AXValue" stops answering after the first write
    bool webContent = false;            // the selection comes as text markers
    SimCaret caret = SimCaret::exact;
    QSet<QString> refused; // attributes answered as unsupported
    double fetchDelay = 0.01; // from the paste keystroke to asking the clipboard for its data
    bool ignoresPaste = false;
    // Fetches the pasted data, so the paste looks taken, but inserts none
    // of it (an application that drops what it cannot show).
    bool dropsPaste = false;
    // Drawn by the application itself: it takes keys and pastes, but the
    // accessibility layer shows nothing of it (the focus answers "no value").
    bool hidden = false;
};

// What a field received, in order.
struct SimReceived {
    enum class Kind { write, paste };
    Kind kind;
    QString text;
    double at = 0;
    bool operator==(const SimReceived&) const = default;
};

// The accessibility layer of the simulated desktop: applications with
// windows, plain elements and text fields. Tests build the elements, put the
// focus and script bad behaviour; the simulation records what each field
// received. Elements answer only while this program is trusted; an
// application that times out answers nothing at all.
//
// Layout: a field's text runs in lines of 16 points from 2 points below the
// field's top, 8 points per UTF-16 unit, from 2 points right of its left edge.
class SimAccessibility final : public Accessibility {
public:
    SimAccessibility(SimDesktop& desktop, SimClipboard& clipboard) : m_desktop(desktop), m_clipboard(clipboard) {}

    // Accessibility
    AXAnswer attribute(const AXElement& element, const QString& name) const override;
    AXAnswer parameterized(const AXElement& element, const QString& name, const AXValue& parameter) const override;
    AXError setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    AXError perform(const AXElement& element, const QString& action) override;
    void setMessagingTimeout(const AXElement& element, double seconds) override;
    std::optional<qint32> secureInputOwner() const override { return m_secureOwner; }
    bool postPasteKeystroke() override;

    // Building the desktop. Windows and elements belong to a running
    // application of the simulated desktop.
    AXElement addWindow(qint32 pid, const QRectF& frame);
    // A plain element ("AXButton", "AXGroup", "AXImage", "AXStaticText", ...)
    // under a window or another element.
    AXElement addElement(const AXElement& parent, const QString& role, const QRectF& frame = {});
    AXElement addField(const AXElement& parent, const SimTextField& field);
    // The element with the keyboard focus in its application (its window
    // becomes the focused window); none leaves the application answering
    // "no value" for its focus.
    void focus(qint32 pid, std::optional<AXElement> element);
    void setFocusedWindow(qint32 pid, std::optional<AXElement> window);
    // Every call on the application's elements times out.
    void setTimesOut(qint32 pid, bool on);
    // The focus query fails outright (not "no value").
    void setFocusFails(qint32 pid, bool on);
    // Reading an element's children fails.
    void setChildrenUnreadable(const AXElement& element, bool on);
    // A window or element moved (its fields' frames stay as they are).
    void setFrame(const AXElement& element, const QRectF& frame);
    void setSecureInputOwner(std::optional<qint32> pid) { m_secureOwner = pid; }

    // The field's current state and its script (tests may change it).
    SimTextField& field(const AXElement& element);
    const QList<SimReceived>& received(const AXElement& element) const;
    // Windows asked to raise themselves, in order.
    const QList<AXElement>& raised() const { return m_raised; }
    // Paste keystrokes posted, and how long calls waited on applications
    // that did not answer.
    int pasteKeystrokes() const { return m_pasteKeystrokes; }
    double waitedOnTimeouts() const { return m_waited; }
    double messagingTimeout(const AXElement& element) const;

    // Where a character or an empty range of the field shows (before any
    // reporting fault).
    static QRectF layoutBounds(const SimTextField& field, const AXRange& range);

private:
    struct Node {
        qint32 pid = 0;
        quint64 parent = 0; // 0: the application
        QString role;
        QRectF frame;
        QList<quint64> children;
        bool childrenUnreadable = false;
        std::optional<SimTextField> field;
        QList<SimReceived> received;
        double timeout = 0;
    };
    struct App {
        std::optional<quint64> focused;
        std::optional<quint64> focusedWindow;
        QList<quint64> windows;
        bool timesOut = false;
        bool focusFails = false;
        double timeout = 0;
    };

    const Node* node(const AXElement& element) const;
    Node* node(const AXElement& element) { return const_cast<Node*>(std::as_const(*this).node(element)); }
    AXElement add(const AXElement& parent, Node node);
    // Success when the element may be asked at all; otherwise the error.
    AXError reachable(const AXElement& element) const;
    bool isHidden(quint64 id) const;
    AXAnswer appAttribute(qint32 pid, const QString& name) const;
    AXAnswer fieldAttribute(const Node& n, const QString& name) const;
    QRectF reported(const SimTextField& field, const AXRange& range) const;
    void replaceSelection(quint64 id, const QString& text, SimReceived::Kind kind);

    SimDesktop& m_desktop;
    SimClipboard& m_clipboard;
    std::map<quint64, Node> m_nodes;
    std::map<qint32, App> m_apps;
    quint64 m_nextID = 1;
    std::optional<qint32> m_secureOwner;
    QList<AXElement> m_raised;
    int m_pasteKeystrokes = 0;
    mutable double m_waited = 0;
};

} // namespace Platform::Sim
