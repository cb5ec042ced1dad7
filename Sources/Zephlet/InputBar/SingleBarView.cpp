/*
 * Shows a BarShown snapshot as a stack of read-only rows: an arrow with the main line, then the
 * back-translation, the status or pending line and the key hint. The constructor builds the rows
 * and fills them through display(), which later snapshots go through as well. display() sets
 * texts, colours and visibility, then announces a new size; sizeHint() and heightForWidth() derive
 * that size from the rows showing at the time.
 */
#include "Zephlet/InputBar/SingleBarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Zephlet/InputBar/BarPieces.h"
#include "Zephlet/InputBar/BarShown.h"
#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Views/Appearance.h"

SingleBarView::SingleBarView(InputModel& model, QWidget* parent)
    : QWidget(parent), m_arrow(new QLabel(this)), m_main(new BarLine(this)), m_back(new BarLine(this)),
      m_status(new BarLine(this)), m_pending(new BarLine(this)), m_hint(new HintLine(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lines wrap, so the height depends on the width; a parent layout asks heightForWidth() only
    // when the policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(BarLook::kInsetX, BarLook::kInsetY, BarLook::kInsetX, BarLook::kInsetY);
    rows->setSpacing(2);
    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(4);
    m_arrow->setTextFormat(Qt::PlainText);
    m_arrow->setFont(BarLook::font(*this, 12));
    mainRow->addWidget(m_arrow, 0, Qt::AlignTop);
    mainRow->addWidget(m_main, 1);
    rows->addLayout(mainRow);
    // A long translation or back-translation shows its start: the one-line
    // look never grows taller than the screen.
    m_main->setMaxLines(8);
    m_back->setPixelSize(11);
    m_back->setMaxLines(6);
    m_status->setPixelSize(11);
    m_pending->setPixelSize(11);
    m_pending->setText(BarTexts::onlinePending());
    for (QWidget* row : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_status),
                         static_cast<QWidget*>(m_pending), static_cast<QWidget*>(m_hint)})
        rows->addWidget(row);
    // Comes last, because display() writes to every row made above.
    display(BarShown::from(model));
}

QString SingleBarView::mainText() const { return m_main->text(); }

void SingleBarView::display(const BarShown& s) {
    const QPalette& pal = palette();

    m_arrow->setText(BarTexts::arrow(InputModel::uiLocale()));
    QPalette arrowPalette = m_arrow->palette();
    arrowPalette.setColor(QPalette::WindowText, BarLook::secondaryInk(pal));
    m_arrow->setPalette(arrowPalette);

    // The note, else the translation, else the language pair.
    m_main->unsetLayoutDirection();
    // The direction was cleared just above since only a translation sets its own; otherwise a note
    // or language pair would inherit the last translation's.
    m_main->setPixelSize(s.main == BarShown::Main::note ? 12 : 13);
    m_main->setText(s.mainText);
    switch (s.main) {
    case BarShown::Main::note: m_main->setColor(BarLook::green(pal)); break;
    case BarShown::Main::translation:
        m_main->setColor(s.draft ? BarLook::secondaryInk(pal) : Appearance::primary(pal));
        BarLook::applyWritingDirection(*m_main, s.foreign);
        break;
    case BarShown::Main::pair: m_main->setColor(BarLook::secondaryInk(pal)); break;
    }

    if (s.backLine) {
        m_back->setText(s.backText, s.backLead);
        m_back->setColor(s.backLooksOff ? BarLook::offYellow(pal) : BarLook::secondaryInk(pal));
        BarLook::applyWritingDirection(*m_back, s.sourceID);
    }
    m_back->setVisible(s.backLine);

    m_status->setText(s.status);
    m_status->setColor(BarLook::statusInk(pal));
    m_status->setVisible(!s.status.isEmpty());
    m_pending->setColor(BarLook::secondaryInk(pal));
    // The status line wins: the pending line shows only while there is no status.
    m_pending->setVisible(s.status.isEmpty() && s.pending);

    if (s.hint) {
        m_hint->setHints(s.hintFull, s.hintPlain);
        m_hint->setColor(BarLook::secondaryInk(pal));
    }
    m_hint->setVisible(s.hint);
    // Tells the parent's layout that the size hint may have changed with the texts and the visible
    // rows.
    updateGeometry();
    update();
}

int SingleBarView::naturalWidth() const {
    // The 4 is the spacing between the arrow and the main line in their row.
    int widest = int(std::ceil(QFontMetricsF(m_arrow->font()).horizontalAdvance(m_arrow->text()))) + 4 +
                 m_main->naturalWidth();
    for (const BarLine* line : {m_back, m_status, m_pending, static_cast<BarLine*>(m_hint)})
        if (line->isVisibleTo(this)) widest = std::max(widest, line->naturalWidth());
    // Hidden rows were left out. isVisibleTo() asks whether a row would show if the bar did, so
    // the width is also right before the bar appears.
    return widest;
}

QSize SingleBarView::sizeHint() const {
    // The cap applies to the content and the insets are added after it, so the widget can be wider
    // than kMaxWidth by both insets.
    const int width = std::min(naturalWidth(), BarLook::kMaxWidth) + 2 * BarLook::kInsetX;
    return QSize(width, heightForWidth(width));
}

int SingleBarView::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void SingleBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BarLook::paintBackground(p, QRectF(rect()), palette());
}
