#pragma once

#include <QHash>
#include <QMap>

#include <memory>

#include "Platform/Accessibility.h"
#include "Platform/Linux/AccessibilityDeadline.h"
#include "Platform/Linux/AtspiTerms.h"

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace Platform::Linux {

// Other applications' elements through AT-SPI (the desktop's accessibility
// bus), in the program's attribute names. Main thread only: the focus
// events come through the main loop (Qt runs GLib's), and every question is
// a synchronous call bounded by the element's messaging time-out.
//
// - The focused element of an application is the last one AT-SPI reported
//   focused in it, kept while this program's own window (the bar) has the
//   keyboard; failing that, a walk from its active window down through
//   showing elements to the focused one.
// - Password fields are never read: their value, text and character count
//   answer "unsupported", and nothing is written into them.
// - Offsets are converted between AT-SPI's characters and the program's
//   UTF-16 units; screen rectangles to the program's coordinates, in the
//   units each application turns out to report (AtspiScale: learned once
//   per application from its own window against the X server's frame,
//   the X server's pixels until a window matches, forgotten when the
//   application ends).
// - Writes go by deleting and inserting on ranges (one undo step each) and
//   are read back: an answer of success means the text is there.
// - What this desktop cannot do: tell which process holds secure keyboard
//   entry, and switch on an application's accessibility per process. Both
//   are answered as absent, and said once in the program's output.
//
// Without an accessibility bus every call answers "not permitted".
class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    AXAnswer attribute(const AXElement& element, const QString& name) const override;
    AXAnswer parameterized(const AXElement& element, const QString& name, const AXValue& parameter) const override;
    AXError setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    AXError perform(const AXElement& element, const QString& action) override;
    void setMessagingTimeout(const AXElement& element, double seconds) override;
    std::optional<qint32> secureInputOwner() const override;
    bool postPasteKeystroke() override;
    void followFocus() override;

    // The paste keystroke goes through this poster (the keyboard's XTest).
    void setPastePoster(std::function<bool()> poster) { m_postPaste = std::move(poster); }
    // Monotonic seconds of the last focus event taken (0: none yet).
    double lastFocusEventAt() const { return m_lastFocusAt; }

private:
    struct Entry {
        AtspiAccessible* accessible = nullptr;
        qint32 pid = 0;
        std::optional<int> role; // AtspiRole, once read
    };
    bool ready() const;
    // The accessible behind a handle, or null (gone, unknown, our own).
    AtspiAccessible* resolve(const AXElement& element) const;
    AtspiAccessible* applicationOf(qint32 pid) const;
    AXElement handleFor(AtspiAccessible* accessible, qint32 pid) const;
    std::optional<int> roleOf(const AXElement& element) const;
    // One call to an application within its look (AccessibilityDeadline):
    // arms libatspi's timeout for each message, and on the way out rests an
    // application that left a message unanswered. Not allowed while the
    // application rests, or once its look has ended.
    class Call {
    public:
        Call(const AtspiAccessibility& owner, const AXElement& element);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        bool allowed() const { return m_allowed; }
        // Whether the look has ended: the application did not answer
        // (stopped, hung), which is not the same as "nothing", or answered
        // so slowly that the look reached its bound.
        bool ranOut() const;

    private:
        const AtspiAccessibility& m_owner;
        qint32 m_pid;
        double m_timeout = 0;
        double m_start = 0;
        bool m_allowed = false;
        // The enclosing call's look, when calls nest.
        AccessibilityDeadline* m_outerDeadline = nullptr;
        qint32 m_outerPid = 0;
        double m_outerTimeout = 0;
    };
    friend class Call;
    AtspiAccessible* focusedIn(qint32 pid, const Call& call) const;
    static AtspiAccessible* focusedByQuery(AtspiAccessible* window);
    AtspiAccessible* walkForFocus(AtspiAccessible* application, const Call& call) const;
    // Units the application reports per unit of Qt's coordinates.
    double reportedPerQtUnit(qint32 pid) const;
    QRectF toProgram(qint32 pid, const AtspiTerms::PixelRect& rect) const;
    AXAnswer windowAttribute(AtspiAccessible* application, qint32 pid, const QString& name) const;
    static void onFocusEvent(AtspiEvent* event, void* self);
    void focusEvent(AtspiEvent* event);

    mutable bool m_started = false;
    mutable bool m_available = false;
    AtspiEventListener* m_listener = nullptr;
    mutable QHash<AtspiAccessible*, quint64> m_ids;
    mutable QHash<quint64, Entry> m_elements;
    mutable quint64 m_nextID = 1;
    mutable QHash<qint32, AtspiAccessible*> m_applications;
    // The last focused element of each application (a reference held).
    mutable QHash<qint32, AtspiAccessible*> m_focused;
    struct Scale {
        AtspiAccessible* application = nullptr; // not held: compared only
        double ratio = 1;
        bool matched = false;
        double at = 0;
    };
    static constexpr double kScaleRetrySeconds = 2.0;
    static constexpr int kScaleWindows = 16;
    mutable QHash<qint32, Scale> m_scales;
    // Shared with the end of each turn's looks, posted to the main loop.
    std::shared_ptr<AccessibilityDeadline> m_deadline = std::make_shared<AccessibilityDeadline>();
    QHash<qint32, double> m_timeouts;        // by pid: application-wide
    QHash<quint64, double> m_elementTimeouts; // by element id
    std::function<bool()> m_postPaste;
    double m_lastFocusAt = 0;
};

} // namespace Platform::Linux
