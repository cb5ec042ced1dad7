#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

#include "Platform/Accessibility.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/CaretRules.h"
#include "Zephlet/InputBar/KeyboardHandback.h"
#include "Zephlet/InputBar/KeyboardSurface.h"
#include "Zephlet/InputBar/PanelMotion.h"
#include "Zephlet/Views/DesktopMotion.h"

class QPlainTextEdit;

// The input bar's window: a borderless floating tool window that carries
// the bar's views, sits at the focused field of another application and
// never takes that application's focus by only showing. It accepts the
// focus only between takeKeyboard() and the next hand-back or ordering out
// (on X11 its WM_HINTS input flag is off until then).
//
// Placement entry points for the coordinator (program coordinates, origin
// bottom left, y up):
// - present(target, takeKeyboard): place for the target, log "placed",
//   show without activating, take the keyboard when asked;
// - follow(target): re-place a shown bar after the caret, field or window
//   moved (none when nothing changed);
// - place(target): place at once, e.g. after the measured input box changed.
// The rules, following and dragging are PanelMotion's (no widgets); this
// class converts at its window's edge and feeds it mouse and size events.
class InputPanel final : public QWidget, public PanelWindow, public PanelMotion, public KeyboardSurface,
                         private KeyboardHandback::Surface {
public:
    explicit InputPanel(QWidget* rootView);
    ~InputPanel() override;

    // --- Callbacks (no-ops until set); onFrameChange, onDragged and
    // dragAllowed come with PanelMotion. ---

    std::function<void()> onEscape = [] {};
    // The panel became or stopped being the key window, or was ordered out.
    std::function<void()> onKeyChange = [] {};
    std::function<void(bool)> onHover = [](bool) {};

    // Whether the panel may take the keyboard (off while the one-line look
    // of the paste box or the single-line mode is on).
    bool allowsKey = true;
    // Counts every ordering out.
    int orderOutCount() const override { return m_orderOutCount; }

    // --- Showing. ---

    std::optional<Placement> present(const Filler::Target& target, bool takeKeyboard);
    // Shows the bar in front without taking the keyboard; reports the frame.
    void orderFrontRegardless();
    // Hides the bar (ends any drag, reports no frame and the key change).
    void orderOut();
    bool isVisibleOnScreen() const { return isVisible(); }
    // The panel holds the keyboard.
    bool isKey() const override { return surfaceIsKey(); }
    // The view the panel hosts.
    QWidget* contentView() const { return m_contentView; }
    // The frame in the program's coordinates.
    QRectF frame() const { return windowFrame(); }

    // --- The keyboard. ---

    // Makes the panel the key window (not in a snapshot run, nor while
    // allowsKey is off).
    void takeKeyboard() override;
    QWidget* surfaceWindow() const override { return const_cast<InputPanel*>(this); }
    // Gives the keyboard back to the application's window while the bar
    // stays on screen (dimmed to half when asked); `done` gets the way that
    // worked.
    void releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                         std::function<void(KeyboardHandback::Way)> done);

    // --- The bar's own text, for routing arrow keys. ---

    // The caret's rectangle at a character index (viewport coordinates),
    // none when the field cannot give one.
    static std::optional<QRectF> caretRect(const QPlainTextEdit& view, int index);
    // Whether the selection starts on the first line and ends on the last.
    static std::optional<CaretRules::Lines> caretLines(const QPlainTextEdit& view);

    // PanelWindow
    QRectF windowFrame() const override;
    void putFrame(const QRectF& frame) override;
    bool windowVisible() const override { return isVisible(); }
    std::optional<QSizeF> fittingSize() const override;
    bool reduceMotion() const override { return DesktopMotion::reduced(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // KeyboardHandback::Surface
    void orderOutCounted() override { orderOut(); }
    void orderFrontWithoutKey() override { orderFrontRegardless(); }

    void acceptFocus(bool accept);
    void followContentSize();

    QWidget* m_contentView = nullptr;
    int m_orderOutCount = 0;
    bool m_watchingWindow = false;
};
