#include "Zephlet/InputBar/BarField.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

#include "Zephlet/InputBar/BarPieces.h"
#include "Zephlet/Views/Appearance.h"

double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines, int* lineCount) {
    double height = 0;
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(width, 1.0));
            if (lines < maxLines) height += line.height();
            ++lines;
        }
        layout.endLayout();
    }
    if (lineCount) *lineCount = lines;
    return height;
}

BarField::BarField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFont(BarLook::font(*this, 13));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyColors();
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        followLines();
        updateGeometry();
    });
}

void BarField::applyColors() {
    // Only the roles set here are the field's own; the rest follow the bar,
    // light or dark.
    if (m_applyingColors) return;
    m_applyingColors = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
    const QColor ink = inherited.color(QPalette::WindowText);
    QPalette own;
    own.setColor(QPalette::Base, boxed ? Appearance::primary(inherited, 0.07) : QColor(Qt::transparent));
    own.setColor(QPalette::Text, m_textHidden ? QColor(Qt::transparent) : ink);
    own.setColor(QPalette::PlaceholderText, BarLook::tertiary(inherited));
    setPalette(own);
    viewport()->setAutoFillBackground(boxed);
    m_applyingColors = false;
}

void BarField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyColors();
    if (event->type() == QEvent::FontChange) updateGeometry();
    QPlainTextEdit::changeEvent(event);
}

void BarField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    followLines();
}

void BarField::followLines() {
    // A scroll bar only past the last line the field grows to.
    int lines = 0;
    (void)wrappedHeight(toPlainText(), font(), viewport()->width() - 4, maxLines, &lines);
    const auto policy = lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void BarField::setSizingText(const QString& text) {
    if (m_hasSizingText && text == m_sizingText) return;
    m_sizingText = text;
    m_hasSizingText = true;
    updateGeometry();
}

void BarField::setTextHidden(bool hidden) {
    if (hidden == m_textHidden) return;
    m_textHidden = hidden;
    applyColors();
}

void BarField::setTextFromModel(const QString& text) {
    if (toPlainText() == text) return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int BarField::naturalWidth() const {
    const QString text = m_hasSizingText ? m_sizingText : toPlainText();
    double widest = 0;
    const QFontMetricsF metrics(font());
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Room for the caret after the last character.
    return std::max(minWidth, int(std::ceil(widest)) + 4);
}

QSize BarField::sizeHint() const {
    const int w = std::min(naturalWidth(), BarLook::kMaxWidth);
    return QSize(w, heightForWidth(w));
}

QSize BarField::minimumSizeHint() const {
    return QSize(std::min(minWidth, BarLook::kMaxWidth), heightForWidth(BarLook::kMaxWidth));
}

int BarField::heightForWidth(int width) const {
    // Lines as tall as their glyphs make them (Chinese glyphs come from a
    // taller fallback font).
    const QString text = toPlainText();
    const double height = wrappedHeight(text.isEmpty() ? placeholderText() : text, font(), width - 4, maxLines, nullptr);
    return int(std::ceil(std::max(height, QFontMetricsF(font()).height()))) + 4;
}

void BarField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        onReturn();
        event->accept();
        return;
    }
    if (isReturn) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool BarField::event(QEvent* event) {
    // Tab is offered before the focus chain sees it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && onTab()) {
            key->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}
