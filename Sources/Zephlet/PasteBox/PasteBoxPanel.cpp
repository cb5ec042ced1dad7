#include "PasteBoxPanel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/PasteBox/PasteBoxKeys.h"

namespace {

constexpr double kLeftReach = 4;
constexpr double kFade = 0.1;

QColor qcolor(PasteBox::RGB c) { return QColor(c.r, c.g, c.b); }

bool sameLook(const PasteBox::Box& a, const PasteBox::Box& b) {
    return a.textArea == b.textArea && a.background == b.background && a.empty == b.empty &&
           a.lastLineEnd == b.lastLineEnd;
}

} // namespace

PasteBoxTextView::PasteBoxTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (muted) {
            changedWhileMuted = true;
            return;
        }
        if (onChange) onChange();
    });
}

void PasteBoxTextView::inputMethodEvent(QInputMethodEvent* event) {
    QTextEdit::inputMethodEvent(event);
    m_composing = !event->preeditString().isEmpty();
}

void PasteBoxTextView::keyPressEvent(QKeyEvent* event) { routeKey(event); }

void PasteBoxTextView::routeKey(QKeyEvent* event, bool direct) {
    if (!direct) {
        if (onKeyIn && onKeyIn(*event)) return;
        if (!m_composing) {
            const auto key = KeyRouting::keyEventFrom(*event);
            // Shortcuts with Ctrl (the command flag here) come this way too.
            if (key && onHandoffKey) {
                const QString chars = key->characters.toString();
                const auto why = PasteBox::handoff(key->keyCode, chars.isEmpty() ? std::nullopt : std::optional(chars),
                                                   key->flags,
                                                   Platform::pasteboards().general().contents().contains(Platform::kPlainTextType));
                if (why && onHandoffKey(*event, *why)) return;
            }
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
                // A held Return repeats nothing, not even a new line.
                if (event->isAutoRepeat() || (onReturn && onReturn(*event))) return;
            } else if (event->key() == Qt::Key_Escape) {
                if (event->isAutoRepeat() || (onEscape && onEscape())) return;
            }
        }
    }
    QTextEdit::keyPressEvent(event);
}

PasteBoxPanel::PasteBoxPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Zephlet"));
    resize(300, 60);
    m_text = new PasteBoxTextView(this);
    m_text->setGeometry(int(kLeftReach), 0, 296, 60);
    m_text->onChange = [this] {
        applyLifts();
        if (onTextChange) onTextChange();
    };
}

PasteBoxPanel::~PasteBoxPanel() = default;

void PasteBoxPanel::present(const PasteBox::Box& box, const PasteBox::Profile& profile) {
    const bool changed = !m_box || !sameLook(*m_box, box) || !m_profile || !(*m_profile == profile);
    m_box = box;
    m_draftStart = PasteBox::draftStart(box, profile.lineHeight);
    if (changed || !isVisible()) {
        ++m_looksBuilt;
        apply(profile, box.background);
        const QRectF area = box.textArea.adjusted(-kLeftReach, 0, 0, 0);
        setGeometry(Platform::Coordinates::toQt(area));
        m_text->setGeometry(int(kLeftReach), 0, int(std::round(box.textArea.width())),
                            int(std::round(box.textArea.height())));
    }
    ++m_fades; // voids a pending fade
    setWindowOpacity(1);
    show();
    raise();
}

void PasteBoxPanel::apply(const PasteBox::Profile& profile, PasteBox::RGB background) {
    m_profile = profile;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The profile's font belongs to another desktop; the system font of
    // that size stands in unless a font of that name is installed.
    if (profile.fontName && QFontDatabase::families().contains(*profile.fontName)) font.setFamily(*profile.fontName);
    if (profile.fontSize > 0) font.setPointSizeF(profile.fontSize);
    m_text->setFont(font);
    m_text->document()->setDefaultFont(font);
    const double natural = QFontMetricsF(font).ascent() + std::max(0.0, (profile.lineHeight - QFontMetricsF(font).height()) / 2);
    m_baselines = PasteBox::baselines(natural, profile.firstBaseline, profile.cjkBaselineDrop);

    QTextFrameFormat root = m_text->document()->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setTopMargin(m_baselines.topInset);
    m_text->document()->rootFrame()->setFrameFormat(root);
    m_text->setCursorWidth(std::max(1, int(std::round(profile.caretWidth))));

    const bool opaque = !m_draftStart;
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, qcolor(profile.textColor));
    palette.setColor(QPalette::Highlight, qcolor(profile.selectionColor));
    palette.setColor(QPalette::HighlightedText, qcolor(profile.textColor));
    palette.setColor(QPalette::Base, opaque ? qcolor(background) : QColor(Qt::transparent));
    palette.setColor(QPalette::Window, opaque ? qcolor(background) : QColor(Qt::transparent));
    m_text->setPalette(palette);
    m_text->viewport()->setAutoFillBackground(opaque);
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, opaque ? qcolor(background) : QColor(Qt::transparent));
    setPalette(own);
    setAutoFillBackground(opaque);
    applyLifts();
}

// Line heights, the draft's room and the baseline lifts on every block:
// set again after each change, since typing makes new blocks and text.
void PasteBoxPanel::applyLifts() {
    if (m_lifting || !m_profile) return;
    m_lifting = true;
    const bool wasMuted = m_text->muted;
    m_text->muted = true;
    const bool changedBefore = m_text->changedWhileMuted;
    QTextDocument* doc = m_text->document();
    const PasteBox::DraftRoom room = PasteBox::draftRoom(m_draftStart, m_profile->lineHeight);
    const double height = QFontMetricsF(m_text->font()).height();
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (m_profile->lineHeight > 0) format.setLineHeight(m_profile->lineHeight, QTextBlockFormat::FixedHeight);
        format.setTopMargin(block == doc->begin() ? room.topMargin : 0);
        format.setTextIndent(block == doc->begin() ? room.indent : 0);
        QTextCursor at(block);
        at.setBlockFormat(format);
        // Baseline offsets are a percentage of the font's height.
        const QString text = block.text();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        int start = 0;
        while (start < text.size()) {
            int end = graphemes.toNextBoundary();
            if (end <= start) end = int(text.size());
            const double lift = PasteBox::takesCjkLift(text.mid(start, end - start)) ? m_baselines.cjkLift : m_baselines.latinLift;
            QTextCharFormat chars;
            chars.setBaselineOffset(height > 0 ? lift / height * 100 : 0);
            QTextCursor range(block);
            range.setPosition(block.position() + start);
            range.setPosition(block.position() + end, QTextCursor::KeepAnchor);
            range.mergeCharFormat(chars);
            start = end;
        }
    }
    cursor.endEditBlock();
    QTextCharFormat typing = m_text->currentCharFormat();
    typing.setBaselineOffset(height > 0 ? m_baselines.latinLift / height * 100 : 0);
    m_text->setCurrentCharFormat(typing);
    m_text->changedWhileMuted = changedBefore;
    m_text->muted = wasMuted;
    m_lifting = false;
}

void PasteBoxPanel::hide() {
    QWidget::hide();
    setWindowOpacity(1);
}

void PasteBoxPanel::fadeOut(std::function<void()> then) {
    const int generation = ++m_fades;
    setWindowOpacity(0); // without a compositor the box simply goes after the fade's time
    QPointer<PasteBoxPanel> self(this);
    Platform::scheduler().after(kFade, [self, generation, then = std::move(then)] {
        if (!self || self->m_fades != generation) return;
        self->hide();
        if (then) then();
    });
}

void PasteBoxPanel::cover(bool covered) {
    m_text->setVisible(!covered);
    if (!covered && m_text->muted) {
        const bool changed = m_text->changedWhileMuted;
        m_text->muted = false;
        m_text->changedWhileMuted = false;
        if (changed && onTextChange) onTextChange();
        return;
    }
    m_text->muted = covered;
    m_text->changedWhileMuted = false;
}

void PasteBoxPanel::setText(const QString& text) {
    m_text->setPlainText(text);
    m_text->document()->clearUndoRedoStacks();
    if (m_profile) apply(*m_profile, m_box ? m_box->background : m_profile->background);
    QTextCursor end = m_text->textCursor();
    end.movePosition(QTextCursor::End);
    m_text->setTextCursor(end);
}

QString PasteBoxPanel::settledText() const {
    // A running composition is preedit, not part of the document.
    return m_text->toPlainText();
}
