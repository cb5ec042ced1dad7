/*
 * A frameless, transparent text editor that reports to its owner through three callbacks and does
 * not decide itself what happens to the text. Key presses are sorted first by whether an input
 * method is composing, then by modifier; whatever is neither consumed nor passed to the parent
 * goes on to QTextEdit. The composing state is kept by inputMethodEvent and read by keyPressEvent,
 * so both must see events in the order Qt sends them.
 */
#include "Zephlet/CaptureView/AnnotationTextView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>

#include "Foundation/Scheduler.h"
#include "Zephlet/Text/CleanForDocument.h"

AnnotationTextView::AnnotationTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false); // Ctrl+Z drops the text instead
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    // The lambda reads onChange when the signal fires, so a callback assigned after construction
    // is still used.
    connect(this, &QTextEdit::textChanged, this, [this] { onChange(); });
}

void AnnotationTextView::keyPressEvent(QKeyEvent* event) {
    // Without the keypad flag removed, the exact comparison with ControlModifier below would fail
    // for keys of the numeric pad.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (m_composing && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept(); // the input method's: it ends the composition, not the text
        return;
    }
    if (!m_composing) {
        // Shift is not tested here, so Shift+Return commits as well and no line break is typed.
        if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                // A held key is still accepted, so its repeats neither commit again nor reach
                // QTextEdit as line breaks.
                if (!event->isAutoRepeat()) onCommit();
                return;
            }
            if (key == Qt::Key_Escape) {
                event->accept();
                onCancel();
                return;
            }
        }
        if (mods & Qt::ControlModifier) {
            // The match is exact: Ctrl+Shift+Z skips the switch and is left to the parent.
            if (mods == Qt::ControlModifier) {
                switch (key) {
                case Qt::Key_A:
                    selectAll();
                    event->accept();
                    return;
                case Qt::Key_X:
                    cut();
                    event->accept();
                    return;
                case Qt::Key_C:
                    copy();
                    event->accept();
                    return;
                case Qt::Key_V:
                    paste();
                    event->accept();
                    return;
                case Qt::Key_Z:
                    event->accept();
                    onCancel();
                    return;
                default: break;
                }
            }
            event->ignore(); // the parent's shortcut, not ours
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void AnnotationTextView::inputMethodEvent(QInputMethodEvent* event) {
    // An empty preedit string means the composition has ended. The flag is set before the base
    // call, so an onChange raised by that call already sees the new state.
    m_composing = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
}

void AnnotationTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) return; // its own context menu
    // The editor may be deleted before the posted task runs; the guarded pointer then turns the
    // commit into nothing.
    QPointer<AnnotationTextView> self = this;
    Platform::scheduler().post([self] {
        if (self) self->onCommit();
    });
}

bool AnnotationTextView::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void AnnotationTextView::insertFromMimeData(const QMimeData* source) {
    // Plain text only, without the control characters another program may
    // have put on the clipboard.
    if (source->hasText()) insertPlainText(Text::cleanForDocument(source->text()));
}
