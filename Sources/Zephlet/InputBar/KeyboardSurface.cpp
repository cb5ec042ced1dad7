/*
 * Answers whether the window's focused text field can take typing, links the input method to that
 * field, and takes back a single typed character by comparing with an earlier snapshot. The field
 * is looked up through the window's focus widget on every call. Only the linked field and the time
 * of linking are remembered between calls.
 */
#include "Zephlet/InputBar/KeyboardSurface.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>

#include "Platform/Platform.h"

QString inputMethodLinkName(InputMethodLink link) {
    switch (link) {
    case InputMethodLink::none: return QStringLiteral("none");
    case InputMethodLink::system: return QStringLiteral("system");
    case InputMethodLink::ours: return QStringLiteral("ours");
    case InputMethodLink::just: return QStringLiteral("just");
    }
    return QString();
}

namespace {

bool hasPreedit(const QPlainTextEdit& view) {
    // Text still being composed lives in the block's layout and not in the document, so
    // toPlainText() does not show it.
    const QTextLayout* layout = view.textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

} // namespace

bool KeyboardSurface::surfaceIsKey() const {
    QWidget* window = surfaceWindow();
    return window && window->isVisible() && window->isActiveWindow();
}

QPlainTextEdit* KeyboardSurface::textView() const {
    QWidget* window = surfaceWindow();
    if (!window) return nullptr;
    return qobject_cast<QPlainTextEdit*>(window->focusWidget());
}

bool KeyboardSurface::isComposing() const {
    QPlainTextEdit* view = textView();
    return view && hasPreedit(*view);
}

bool KeyboardSurface::isReadyForTyping() const { return surfaceIsKey() && textView() != nullptr; }

InputMethodLink KeyboardSurface::attachInputMethod() {
    QPlainTextEdit* view = textView();
    if (!surfaceIsKey() || !view || !view->testAttribute(Qt::WA_InputMethodEnabled)) return InputMethodLink::none;
    const double now = Platform::clock().monotonic();
    // Checked before the focus object: a field linked below has usually become the focus object
    // too and would otherwise be reported as system.
    if (linkedContext == view) return now - linkedAt < kJustLinked ? InputMethodLink::just : InputMethodLink::ours;
    // The desktop's input context follows the focus object by itself; a
    // field that already is the focus object was linked by it.
    if (QGuiApplication::focusObject() == view) return InputMethodLink::system;
    view->setFocus(Qt::OtherFocusReason);
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    linkedContext = view;
    linkedAt = now;
    return InputMethodLink::just;
}

// Only the memory of the link is dropped and focus stays put, so the next attach decides afresh.
void KeyboardSurface::unlinkInputMethod() { linkedContext = nullptr; }

std::optional<KeyboardSurface::FieldSnapshot> KeyboardSurface::fieldSnapshot() const {
    QPlainTextEdit* view = textView();
    if (!view) return std::nullopt;
    const QTextCursor cursor = view->textCursor();
    // The smaller end is the selection's start, where typed text would land.
    return FieldSnapshot{view->toPlainText(), std::min(cursor.position(), cursor.anchor())};
}

bool KeyboardSurface::undoOneTyped(const FieldSnapshot& since) {
    QPlainTextEdit* view = textView();
    if (!view || hasPreedit(*view)) return false;
    const QString text = view->toPlainText();
    const QTextCursor cursor = view->textCursor();
    // From "ab" with the caret at 1, typing x gives "axb" with the caret at 2, which is accepted
    // and cut back to "ab". A replaced selection, a moved caret or a character of two UTF-16 units
    // fails the test and leaves the text alone.
    if (text.size() != since.text.size() + 1 || cursor.hasSelection() || cursor.position() != since.caret + 1)
        return false;
    QTextCursor back = cursor;
    back.deletePreviousChar();
    return view->toPlainText() == since.text;
}

void KeyboardSurface::retractProbe(const FieldSnapshot& since) {
    QPlainTextEdit* view = textView();
    if (!view) return;
    // Composition is cleared first, because undoOneTyped() refuses to work while there is any.
    if (hasPreedit(*view)) {
        QGuiApplication::inputMethod()->reset();
        QInputMethodEvent clear; // no preedit, nothing committed
        QCoreApplication::sendEvent(view, &clear);
    }
    (void)undoOneTyped(since);
}
