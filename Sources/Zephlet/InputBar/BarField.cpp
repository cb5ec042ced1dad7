#include "Zephlet/InputBar/BarField.h"

#include <QKeyEvent>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "Zephlet/InputBar/BarPieces.h"
#include "Zephlet/Views/Appearance.h"

namespace {

// A paragraph's first lines up to the limits, laid out from a prefix long
// enough for them (a longer one only when it was not).
struct Lines {
    double height = 0;
    int count = 0;
    bool stopped = false; // a line was left over
};

// How many characters the lines still wanted surely hold, give or take:
// as many lines again as are wanted, of characters half as wide as the
// font's average (a guess too short costs one more try).
qsizetype charactersFor(const QFont& font, double width, int maxLines, double maxHeight, double heightBefore,
                        int linesBefore) {
    const QFontMetricsF metrics(font);
    double lines = double(maxLines) - linesBefore;
    if (maxHeight > 0) lines = std::min(lines, (maxHeight - heightBefore) / std::max(metrics.lineSpacing(), 1.0) + 1);
    const double perLine = std::max(width, 1.0) / std::max(metrics.averageCharWidth() / 2, 1.0);
    return qsizetype(std::clamp((std::max(lines, 1.0) + 1) * perLine, 256.0, 1e6));
}

Lines layOutLines(QStringView paragraph, const QFont& font, double width, int maxLines, double maxHeight,
                  double heightBefore, int linesBefore, qsizetype* read) {
    for (qsizetype take = charactersFor(font, width, maxLines, maxHeight, heightBefore, linesBefore);;
         take *= 4) {
        take = std::min(take, paragraph.size());
        if (take < paragraph.size() && paragraph[take - 1].isHighSurrogate()) ++take;
        *read = take;
        QTextLayout layout(paragraph.left(take).toString(), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        Lines lines;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(width, 1.0));
            const int shown = linesBefore + lines.count;
            const double tall = heightBefore + lines.height + line.height();
            if (shown >= maxLines || (shown > 0 && maxHeight > 0 && tall > maxHeight)) {
                lines.stopped = true;
                break;
            }
            lines.height += line.height();
            ++lines.count;
        }
        layout.endLayout();
        // The prefix's last line may be cut short: only a stop before it,
        // or the whole paragraph, settles the lines.
        if (lines.stopped || take == paragraph.size()) return lines;
    }
}

} // namespace

double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines, double maxHeight,
                     bool* more, qsizetype* read) {
    double height = 0;
    int count = 0;
    bool left = false;
    qsizetype start = 0;
    qsizetype taken = 0;
    for (;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        const Lines lines = layOutLines(QStringView(text).mid(start, end - start), font, width, maxLines, maxHeight,
                                        height, count, &taken);
        height += lines.height;
        count += lines.count;
        if (lines.stopped) {
            left = true;
            break;
        }
        if (end >= text.size()) break;
        start = end + 1;
    }
    if (more) *more = left;
    // Lines left over settle the height from the characters laid out;
    // otherwise it took the whole text.
    if (read) *read = left ? start + taken : text.size();
    return height;
}

double widestLine(const QString& text, const QFont& font, double limit, qsizetype* read) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    qsizetype start = 0;
    if (read) *read = text.size();
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QChar::LineSeparator) ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        // A prefix already as wide as the limit settles it.
        for (qsizetype take = 256;; take *= 4) {
            take = std::min(take, line.size());
            if (take < line.size() && line[take - 1].isHighSurrogate()) ++take;
            const double width = metrics.horizontalAdvance(line.left(take).toString());
            if (width >= limit) {
                if (read) *read = start + take;
                return limit;
            }
            if (take == line.size()) {
                widest = std::max(widest, width);
                break;
            }
        }
        start = end + 1;
    }
    return widest;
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
    // Emitted for every change of the text, before the document's layout
    // hears of it (an edit made while it is being emitted reports only its
    // end, below).
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_plainTextKnown = false;
        textChangedAt(position, added);
    });
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        m_plainTextKnown = false;
        followLines();
        updateGeometry();
    });
}

void BarField::textChangedAt(int position, int added) {
    // A block lays its whole paragraph out again at each edit; without its
    // glyphs kept, placing the caret and painting shape it twice more.
    const QTextBlock last = document()->findBlock(position + added);
    for (QTextBlock block = document()->findBlock(position); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout()) layout->setCacheEnabled(true);
        if (block == last) break;
    }

    // Characters the field's fonts lack are looked for in the system's
    // fonts one by one, at every layout: the fonts found for the new text
    // are named in the field's font, after its own, so the search ends at
    // once. Only what was added is looked at, and of a long paste its
    // opening and its end.
    if (added <= 0) return;
    constexpr int kLookedAt = 256;
    const QString text = plainText();
    QString sample = text.mid(position, std::min(added, kLookedAt));
    if (added > kLookedAt) sample += text.mid(position + added - kLookedAt, kLookedAt);
    QTextLayout probe(sample, font());
    probe.beginLayout();
    while (probe.createLine().isValid()) {
    }
    probe.endLayout();
    QStringList families = font().families();
    if (families.isEmpty()) families.append(font().family());
    // The font's own names, less those this field added.
    QStringList own;
    for (const QString& family : families)
        if (family != m_face && !m_fallbacks.contains(family)) own.append(family);
    bool more = false;
    if (m_face.isEmpty() && m_fallbacks.isEmpty() && own.size() == 1) {
        // The face the field's font resolves to comes first: a generic name
        // ("Sans Serif") matches no face in a family list, and the Latin
        // typed after another script would then go to that script's font.
        const QRawFont latin = QRawFont::fromFont(font(), QFontDatabase::Latin);
        const QString face = latin.isValid() && !latin.fontTable("head").isEmpty() ? latin.familyName() : QString();
        if (!face.isEmpty() && !own.contains(face)) {
            m_face = face;
            more = true;
        }
    }
    for (const QGlyphRun& run : probe.glyphRuns()) {
        // A script no installed font covers is drawn as boxes by a stand-in
        // with no font file behind it (no tables) and no name to ask for.
        const QRawFont raw = run.rawFont();
        if (!raw.isValid() || raw.fontTable("head").isEmpty()) continue;
        const QString family = raw.familyName();
        if (family.isEmpty() || family == m_face || own.contains(family) || m_fallbacks.contains(family)) continue;
        m_fallbacks.append(family);
        more = true;
    }
    if (!more) return;
    // The first face, then the fallbacks found, then the rest of the font's
    // own names: a character the first face lacks meets the face that has
    // it next, not a name that must be matched against the system's fonts
    // again for every character.
    QStringList named = m_face.isEmpty() ? QStringList() : QStringList{m_face};
    named += own;
    QStringList ordered = named.mid(0, 1);
    ordered += m_fallbacks;
    ordered += named.mid(1);
    QFont font = this->font();
    font.setFamilies(ordered);
    setFont(font);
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
    own.setColor(QPalette::Text, m_textHidden ? QColor(Qt::transparent) : m_ink.isValid() ? m_ink : ink);
    own.setColor(QPalette::PlaceholderText, BarLook::tertiary(inherited));
    setPalette(own);
    viewport()->setAutoFillBackground(boxed);
    m_applyingColors = false;
}

void BarField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyColors();
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The text's own direction, and lines that start at its leading edge.
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(layoutDirection());
        // A plain text layout takes its alignment as given: the leading
        // edge named outright.
        option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        document()->setDefaultTextOption(option);
    }
    QPlainTextEdit::changeEvent(event);
}

void BarField::setShowOnly() {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
}

QColor BarField::ink() const {
    return m_ink.isValid() ? m_ink : (parentWidget() ? parentWidget()->palette() : palette()).color(QPalette::WindowText);
}

void BarField::setInk(const QColor& ink) {
    if (ink == m_ink) return;
    m_ink = ink;
    applyColors();
}

void BarField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    followLines();
}

double BarField::measuredHeight(const QString& text, double width, bool* more) const {
    const double cap = heightCap();
    for (const Measured& m : m_measured)
        if (m.width == width && m.maxLines == maxLines && m.cap == cap && m.font == font() && m.fits(text)) {
            if (more) *more = m.more;
            return m.height;
        }
    Measured& m = m_measured[m_nextMeasured++ % m_measured.size()];
    m = Measured{QString(), font(), width, maxLines, cap, 0, false};
    qsizetype read = 0;
    m.height = wrappedHeight(text, m.font, width, maxLines, cap, &m.more, &read);
    m.text = text.left(read);
    if (more) *more = m.more;
    return m.height;
}

void BarField::followLines() {
    // A scroll bar only past the last line the field grows to.
    bool more = false;
    (void)measuredHeight(plainText(), viewport()->width() - 4, &more);
    const auto policy = more ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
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
    // Nor is the caret drawn after the hidden text.
    if (hidden) m_caretWidth = cursorWidth();
    setCursorWidth(hidden ? 0 : m_caretWidth);
    applyColors();
}

void BarField::setTextFromModel(const QString& text) {
    if (plainText() == text) return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

QString BarField::plainText() const {
    if (!m_plainTextKnown) {
        m_plainText = toPlainText();
        m_plainTextKnown = true;
    }
    return m_plainText;
}

int BarField::naturalWidth() const {
    const QString text = m_hasSizingText ? m_sizingText : plainText();
    if (m_widest.width < 0 || !m_widest.fits(text) || m_widest.font != font()) {
        qsizetype read = 0;
        const double width = widestLine(text, font(), BarLook::kMaxWidth, &read);
        m_widest = Widest{text.left(read), font(), width, read < text.size()};
    }
    // Room for the caret after the last character.
    return std::max(minWidth, int(std::ceil(m_widest.width)) + 4);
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
    const QString text = plainText();
    const double height = measuredHeight(text.isEmpty() ? placeholderText() : text, width - 4, nullptr);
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
