/*
 * Shows one block's text in a read-only QTextEdit whose document keeps its layout in points while
 * the widget is sized in pixels. place() sets the factor between the two; painting multiplies by
 * it and pointer handling divides by it, so all of them must use the same m_factor. Copying takes
 * a separate path: the selection is rebuilt from the document's fragments, so that pictures
 * standing for text come out as that text, and both the copy key and QTextEdit's own copy use this
 * result.
 */
#include "Zephlet/CaptureView/CaptureBlockTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Views/Appearance.h"

CaptureBlockTextView::CaptureBlockTextView(PaintBlock block, QWidget* parent)
    : QTextEdit(parent), m_block(std::move(block)) {
    // The view's own document, laid out as the block was measured; a block
    // narrower than its indent still gets a column a point wide.
    QTextDocument* document = m_block.text.document(std::max(m_block.rect.width() - m_block.textInset, 1.0)).release();
    // release() gave up the ownership, so the view becomes the parent that deletes the document.
    document->setParent(this);
    setDocument(document);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // A fixed wrap width keeps the lines as they are when place() resizes the widget; wrapping at
    // the widget's width would break them anew at each size.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The setter takes whole pixels. Rounding up keeps the column from getting narrower than
    // measured: 99.2 becomes 100.
    setLineWrapColumnOrWidth(int(std::ceil(std::max(m_block.rect.width() - m_block.textInset, 1.0))));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    // The text never scrolls: it is placed where the image draws it, and a
    // document taller than a shrunk view would otherwise scroll under a
    // selection dragged past its foot.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, bar, [bar] { bar->setRange(0, 0); });
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Appearance::primary(QGuiApplication::palette()));
    setPalette(p);
    // The tooltip appears only where the painted text was cut short; the accessible name below
    // carries the full text in either case.
    setToolTip(m_block.truncated ? m_block.fullText : QString());
    setAccessibleName(m_block.fullText);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    place(1);
}

void CaptureBlockTextView::place(double factor) {
    // The factor later divides clip and pointer positions, so the stored value has to stay above
    // zero.
    m_factor = factor > 0 ? factor : 1;
    const QRectF r = m_block.rect;
    // The text's origin is (indent, -shift) from the block's corner: the
    // widget starts there and a mask keeps what lies above the block out.
    const QRectF at(r.left() + m_block.textInset, r.top() - m_block.textShift,
                    std::max(r.width() - m_block.textInset, 1.0), r.height() + m_block.textShift);
    // Example: a block at (10, 20) sized 100 x 30, with indent 4, shift 6 and factor 2, gives (14,
    // 14) sized 96 x 36 in points and (28, 28) sized 192 x 72 in pixels. The mask then hides the
    // top 12 pixels, so text shows from y = 40, which is the block's own top at 20 * 2. Aligning
    // grows the rectangle outward to whole pixels.
    setGeometry(QRectF(at.left() * factor, at.top() * factor, at.width() * factor, at.height() * factor)
                    .toAlignedRect());
    const int hidden = int(std::round(m_block.textShift * factor));
    setMask(QRegion(0, hidden, width(), std::max(height() - hidden, 1)));
    viewport()->update();
}

void CaptureBlockTextView::paintEvent(QPaintEvent* event) {
    // What the text control draws, at the view's factor: the layout in
    // points and the selection, with no caret (the text is read only).
    QPainter painter(viewport());
    painter.scale(m_factor, m_factor);
    const QRectF clip = QRectF(event->rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The painter is already scaled, so the clip has to be in points too: an exposed strip 40
    // pixels high is 20 points at factor 2.
    context.clip = QRectF(clip.topLeft() / m_factor, clip.size() / m_factor);
    painter.setClipRect(context.clip);
    if (const QTextCursor cursor = textCursor(); cursor.hasSelection()) {
        // A view without the focus shows its selection in the inactive colours, which tells it
        // from the view that takes the copy key.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    document()->documentLayout()->draw(&painter, context);
}

template <typename Handler> void CaptureBlockTextView::inPoints(QMouseEvent* event, Handler handler) {
    // Only the local position is converted, as it is the one compared with the document: at factor
    // 2 a press at (80, 30) arrives as (40, 15).
    QMouseEvent mapped(event->type(), event->position() / m_factor, event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    handler(&mapped);
    // Qt looks at the original event to decide whether the parent gets it, so the copy's verdict
    // is carried back.
    event->setAccepted(mapped.isAccepted());
}

void CaptureBlockTextView::mousePressEvent(QMouseEvent* event) {
    inPoints(event, [this](QMouseEvent* e) { QTextEdit::mousePressEvent(e); });
}

void CaptureBlockTextView::mouseMoveEvent(QMouseEvent* event) {
    inPoints(event, [this](QMouseEvent* e) { QTextEdit::mouseMoveEvent(e); });
}

void CaptureBlockTextView::mouseReleaseEvent(QMouseEvent* event) {
    inPoints(event, [this](QMouseEvent* e) { QTextEdit::mouseReleaseEvent(e); });
}

void CaptureBlockTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    inPoints(event, [this](QMouseEvent* e) { QTextEdit::mouseDoubleClickEvent(e); });
}

QString CaptureBlockTextView::selectedPlainText() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return {};
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString out;
    bool first = true;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const int blockStart = b.position();
        // The end is exclusive. Selecting "abc" and the break after it, 0 to 4, stops before the
        // next block and adds no trailing line feed.
        if (blockStart >= end) break;
        // A block's length counts its separator: "abc" at 0 has length 4, so a selection starting
        // at 4 skips it, while one starting at 3 keeps it as an empty first line.
        if (blockStart + b.length() <= start) continue;
        if (!first) out.append(QLatin1Char('\n'));
        first = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from >= to) continue;
            const QVariant kept = f.charFormat().property(PaintLayout::keptText);
            // Any overlap gives the whole kept text, because document positions do not index into
            // it; ordinary text is cut to the selected part.
            if (kept.typeId() == QMetaType::QString)
                out.append(kept.toString()); // the piece's own text, once per picture
            else
                out.append(f.text().mid(from - f.position(), to - from));
        }
    }
    // Line separators of the layout read as line feeds.
    out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return out;
}

void CaptureBlockTextView::copySelection() {
    if (!textCursor().hasSelection()) return;
    Platform::pasteboards().general().setString(selectedPlainText());
}

// QTextEdit calls this for its own copy and takes ownership of the result. Only plain text is set,
// so no formatting or picture goes along.
QMimeData* CaptureBlockTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedPlainText());
    return data;
}

void CaptureBlockTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
