/*
 * Hosts the bar's content view in a native window of its own and turns Qt's resize, activation,
 * hover, key and mouse events into drag calls and callbacks. Geometry crosses between Qt's and the
 * program's coordinates in windowFrame() and putFrame(). Showing reports the new frame and
 * ordering out reports none, and each ordering out raises a counter that a running keyboard
 * hand-back compares. present() also resets the opacity and mouse state that releaseKeyboard()
 * leaves behind.
 */
#include "Zephlet/InputBar/InputPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QWindow>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Views/Snapshot.h"

// PanelMotion receives this object as its PanelWindow. That base stands before PanelMotion in the
// class's base list, so it is already constructed here.
InputPanel::InputPanel(QWidget* rootView)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      PanelMotion(static_cast<PanelWindow&>(*this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Zephlet"));
    m_contentView = rootView;
    if (rootView) {
        rootView->setParent(this);
        rootView->installEventFilter(this);
    }
    resize(520, 140);
    // Every mouse and key event of the window passes the drag first.
    create();
    // create() has made the native window, so windowHandle() can be watched before the first show.
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
        m_watchingWindow = true;
    }
}

InputPanel::~InputPanel() {
    if (m_contentView) m_contentView->removeEventFilter(this);
}

QRectF InputPanel::windowFrame() const { return Platform::Coordinates::fromQt(geometry()); }

void InputPanel::putFrame(const QRectF& frame) { setGeometry(Platform::Coordinates::toQt(frame)); }

std::optional<QSizeF> InputPanel::fittingSize() const {
    if (!m_contentView) return std::nullopt;
    QSize size = m_contentView->sizeHint();
    // The hint's height may not suit its width: a hint of 520 by 100 whose content needs 140 at
    // width 520 gives 520 by 140.
    if (m_contentView->hasHeightForWidth()) size.setHeight(m_contentView->heightForWidth(size.width()));
    return QSizeF(size);
}

void InputPanel::resizeEvent(QResizeEvent* event) {
    if (m_contentView) m_contentView->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void InputPanel::followContentSize() {
    // The content asked for a new size: the frame path keeps the anchored
    // edge (and re-places the bar when it grew past the screen).
    const auto size = fittingSize();
    if (!size) return;
    const QRectF now = windowFrame();
    // Differences under half a unit count as equal, so a content height of 140 against a frame
    // height of 140.4 moves nothing.
    if (std::abs(size->width() - now.width()) < 0.5 && std::abs(size->height() - now.height()) < 0.5) return;
    setFrame(QRectF(now.topLeft(), *size));
}

std::optional<BarPlacement::Placement> InputPanel::present(const Filler::Target& target, bool takeKeyboard) {
    const auto placement = place(target);
    if (placement) Log::event(QStringLiteral("placed"), {{QStringLiteral("by"), placement->by}});
    // Undoes the dimming and the mouse attribute of an earlier releaseKeyboard(). The bar is shown
    // even when place() found no placement; only the log entry depends on it.
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    orderFrontRegardless();
    if (takeKeyboard && !Snapshot::isActive()) this->takeKeyboard();
    placeAgainIfResized();
    return placement;
}

void InputPanel::orderFrontRegardless() {
    show();
    raise();
    onFrameChange(windowFrame());
}

void InputPanel::orderOut() {
    // Counted first, so the callbacks below already see the new number, and counted even when the
    // panel was hidden before. A hand-back in progress reads the change as someone else's ordering
    // out.
    ++m_orderOutCount;
    endPress();
    onHover(false);
    // Refusing focus before hiding means a later plain show starts without the keyboard;
    // takeKeyboard() has to allow it again.
    acceptFocus(false);
    hide();
    onFrameChange(std::nullopt);
    onKeyChange();
}

void InputPanel::acceptFocus(bool accept) {
    // Switched on the native window, where it changes the window manager's
    // input hint without hiding the window.
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, !accept);
}

void InputPanel::takeKeyboard() {
    if (Snapshot::isActive() || !allowsKey) return;
    // The window has to accept focus before it can be activated. A hidden panel gets only this
    // flag and is not activated.
    acceptFocus(true);
    if (!isVisible()) return;
    raise();
    activateWindow();
}

void InputPanel::releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                                 std::function<void(KeyboardHandback::Way)> done) {
    setWindowOpacity(dimmed ? 0.5 : 1.0);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    acceptFocus(false);
    // The hand-back goes on over several timer calls, so it holds a weak pointer: once the panel
    // is deleted it gets null and stops. The conversion to Surface has to happen in this class,
    // because that base is private.
    QPointer<InputPanel> weak = this;
    KeyboardHandback::run([weak]() -> KeyboardHandback::Surface* { return weak.data(); },
                          [window] { Filler::askToTakeKeyboard(window); }, std::move(done));
}

void InputPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The input method link is renewed or dropped before onKeyChange runs, so the callback
        // sees the state that matches the new activation.
        if (isActiveWindow()) {
            (void)attachInputMethod();
        } else {
            unlinkInputMethod();
        }
        onKeyChange();
    }
    QWidget::changeEvent(event);
}

void InputPanel::enterEvent(QEnterEvent* event) {
    onHover(true);
    QWidget::enterEvent(event);
}

void InputPanel::leaveEvent(QEvent* event) {
    onHover(false);
    QWidget::leaveEvent(event);
}

bool InputPanel::event(QEvent* event) {
    // The content without a layout of its parent asks its parent for room.
    if (event->type() == QEvent::LayoutRequest) followContentSize();
    return QWidget::event(event);
}

bool InputPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_contentView && event->type() == QEvent::LayoutRequest) {
        followContentSize();
        // Returning false lets the view handle its own layout request as well.
        return false;
    }
    if (!m_watchingWindow || watched != windowHandle()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            onEscape();
            // Escape is consumed at the window, so no widget inside the panel, the text field
            // included, receives it.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Screen points are used because a drag moves the window itself, which would shift
        // window-relative positions under a resting pointer.
        const QPointF screenPoint = Platform::Coordinates::fromQt(mouse->globalPosition(), Platform::screens().mainQtGeometry());
        if (event->type() == QEvent::MouseMove) {
            // Moves without the left button are plain hovering and go on to the widgets.
            if (!(mouse->buttons() & Qt::LeftButton)) break;
            return mouseDragged(screenPoint);
        }
        if (mouse->button() != Qt::LeftButton) break;
        if (event->type() == QEvent::MouseButtonRelease) return mouseUp(screenPoint);
        // Qt sends a double-click event in place of the second press, so two quick clicks arrive
        // here with counts 1 and then 2.
        return mouseDown(screenPoint, mouse->position(), event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QRectF> InputPanel::caretRect(const QPlainTextEdit& view, int index) {
    const int length = view.document()->characterCount() - 1; // without the closing paragraph separator
    // For "abc" characterCount() is 4 and length is 3, so indexes 0 to 3 are valid, 3 being the
    // caret after the last character.
    if (index < 0 || index > length) return std::nullopt;
    QTextCursor cursor(view.document());
    cursor.setPosition(index);
    QRectF rect = view.cursorRect(cursor);
    // When the end position yields no height, the position before it stands in: index 3 of "abc"
    // falls back to 2. An empty text has no such neighbour and gives none.
    if (rect.height() <= 0 && index == length && length >= 1) {
        cursor.setPosition(index - 1);
        rect = view.cursorRect(cursor);
    }
    if (rect.height() > 0) return rect;
    return std::nullopt;
}

std::optional<CaretRules::Lines> InputPanel::caretLines(const QPlainTextEdit& view) {
    const int length = view.document()->characterCount() - 1;
    // In an empty text the caret is on the first and the last line at once.
    if (length <= 0) return CaretRules::Lines{true, true};
    const QTextCursor cursor = view.textCursor();
    const auto start = caretRect(view, 0);
    const auto end = caretRect(view, length);
    const auto from = caretRect(view, cursor.selectionStart());
    const auto to = caretRect(view, cursor.selectionEnd());
    if (!start || !end || !from || !to) return std::nullopt;
    // The first line is judged by the selection's start and the last by its end. With three lines
    // and a selection from line one to line two, the result is first but not last. All four
    // rectangles come from the same view and scroll position, so they can be compared.
    return CaretRules::Lines{CaretRules::lines(*from, *start, *end).first, CaretRules::lines(*to, *start, *end).last};
}
