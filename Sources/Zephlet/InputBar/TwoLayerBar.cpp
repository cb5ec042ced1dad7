/*
 * Builds the bar with an editable source line above its translation and keeps it in step with the
 * model. Changes run in two directions: typing reaches the model through sourceEdited() and
 * translationEdited(), and the state to show comes back as a BarShown through display(). While
 * display() writes the fields, m_displaying stops their change signals from being taken for the
 * user's edits. The size follows from the visible rows, with the translation limited by
 * translationCap() so that the bar fits the screen.
 */
#include "Zephlet/InputBar/TwoLayerBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <QScreen>

#include <cmath>
#include <limits>

#include "Platform/Platform.h"
#include "Zephlet/InputBar/BarField.h"
#include "Zephlet/InputBar/BarPieces.h"
#include "Zephlet/InputBar/BarShown.h"
#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Tone/ToneBadge.h"
#include "Zephlet/Views/Appearance.h"

namespace {

int textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(widestLine(text, font, BarLook::kMaxWidth)));
}

// The back line of a long translation shows its start: enough to judge
// the meaning, never a bar taller than the screen.
constexpr int kBackLines = 6;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // the user's, the relay's and other applications' text is never markup
    return label;
}

} // namespace

TwoLayerBar::TwoLayerBar(InputModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_sourceRow(new QWidget(this)), m_source(new BarField(m_sourceRow)),
      m_probeCover(new BarLine(m_source)), m_badge(new ToneBadge(m_sourceRow)), m_translationRow(new QWidget(this)),
      m_arrow(plainLabel(m_translationRow)), m_translation(new BarField(m_translationRow)),
      m_translationEdit(new BarField(m_translationRow)), m_back(new BarLine(this)), m_filled(new BarLine(this)),
      m_voiceRow(new QWidget(this)), m_voice(new BarLine(m_voiceRow)), m_status(new BarLine(this)),
      m_pending(new BarLine(this)), m_screenHint(new LinkButton(this)), m_hint(new HintLine(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The rows wrap, so the bar's height depends on its width; without this flag a parent layout
    // would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(BarLook::kInsetX, BarLook::kInsetY, BarLook::kInsetX, BarLook::kInsetY);
    rows->setSpacing(3);

    // 1. The source line and the tone badge.
    auto* sourceLayout = new QHBoxLayout(m_sourceRow);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(8);
    m_source->minWidth = 180;
    m_source->setPlaceholderText(BarTexts::placeholder());
    m_source->onReturn = [this] { m_model.commit(); };
    m_source->onTab = [this] {
        // With no translation there is nothing to edit: the handler answers false and the focus
        // stays with the source.
        if (m_model.translation().isEmpty()) return false;
        m_model.setEditingTranslation(true);
        QPointer<TwoLayerBar> weak = this;
        // The editor can take the focus only once display() has shown it, so the request waits for
        // a later turn. The weak pointer covers a bar destroyed by then, the visibility check an
        // editing mode already left.
        Platform::scheduler().post([weak] {
            if (weak && weak->m_translationEdit->isVisible()) weak->m_translationEdit->setFocus(Qt::TabFocusReason);
        });
        return true;
    };
    // The cover lies over the source field as its child, so clicks must pass through it to the
    // field.
    m_probeCover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_probeCover->setPixelSize(13);
    m_probeCover->setWraps(false);
    m_probeCover->setText(BarTexts::placeholder());
    m_probeCover->hide();
    sourceLayout->addWidget(m_source, 1, Qt::AlignTop);
    sourceLayout->addWidget(m_badge, 0, Qt::AlignTop);
    m_badge->action = [this] { m_model.onToneBadge(); };
    rows->addWidget(m_sourceRow);

    // 2. The translation under an arrow.
    auto* translationLayout = new QHBoxLayout(m_translationRow);
    translationLayout->setContentsMargins(0, 0, 0, 0);
    translationLayout->setSpacing(4);
    m_arrow->setFont(BarLook::font(*this, 12));
    m_arrow->setText(BarTexts::arrow(InputModel::uiLocale()));
    m_translation->setShowOnly();
    // No limit by lines here: the read-only translation is limited by height instead, through
    // translationCap(), while the editor below stops at five lines.
    m_translation->maxLines = std::numeric_limits<int>::max();
    m_translation->heightCap = [this] { return translationCap(); };
    m_translationEdit->maxLines = 5;
    m_translationEdit->setBoxed(true);
    m_translationEdit->onReturn = [this] { m_model.commit(); };
    // Tab goes back to the source, the counterpart of the source field's Tab, and ends the editing
    // mode on the way.
    m_translationEdit->onTab = [this] {
        focusSource();
        return true;
    };
    m_translationEdit->hide();
    translationLayout->addWidget(m_arrow, 0, Qt::AlignTop);
    translationLayout->addWidget(m_translation, 1);
    translationLayout->addWidget(m_translationEdit, 1);
    rows->addWidget(m_translationRow);

    // 3 to 8.
    m_back->setPixelSize(11);
    m_back->setMaxLines(kBackLines);
    m_filled->setPixelSize(11);
    auto* voiceLayout = new QHBoxLayout(m_voiceRow);
    voiceLayout->setContentsMargins(0, 0, 0, 0);
    voiceLayout->setSpacing(4);
    voiceLayout->addStretch();
    voiceLayout->addWidget(new Dot(QColor(255, 59, 48), 6, m_voiceRow), 0, Qt::AlignVCenter);
    m_voice->setPixelSize(11);
    m_voice->setWraps(false);
    m_voice->setText(BarTexts::voiceListening());
    voiceLayout->addWidget(m_voice, 0, Qt::AlignVCenter);
    voiceLayout->addStretch();
    m_status->setPixelSize(11);
    m_pending->setPixelSize(11);
    m_pending->setText(BarTexts::onlinePending());
    m_screenHint->setText(BarTexts::screenHint());
    connect(m_screenHint, &QAbstractButton::clicked, this, [this] { m_model.onScreenHint(); });
    for (QWidget* row : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_filled), m_voiceRow,
                         static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_pending)})
        rows->addWidget(row);
    rows->addWidget(m_screenHint, 0, Qt::AlignLeft);
    rows->addWidget(m_hint);

    // Both signals also fire when display() fills the fields, including the first time just below;
    // the two handlers tell that apart by m_displaying.
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] { sourceEdited(); });
    connect(m_translationEdit, &QPlainTextEdit::textChanged, this, [this] { translationEdited(); });
    display(BarShown::from(model));
}

QList<QWidget*> TwoLayerBar::dragExcludedParts() const {
    // These parts need the mouse for themselves, for placing the caret, selecting or clicking. The
    // badge counts only while it is showing, so that its hidden area excludes nothing.
    QList<QWidget*> parts{m_source, m_translationRow, m_screenHint};
    if (m_badge->isVisibleTo(this)) parts.append(m_badge);
    return parts;
}

void TwoLayerBar::focusSource() {
    // The editing mode ends before the focus moves, so the model no longer treats the translation
    // as being edited when the source field receives the keyboard.
    m_model.setEditingTranslation(false);
    m_source->setFocus(Qt::OtherFocusReason);
}

void TwoLayerBar::sourceEdited() {
    if (m_displaying) return;
    const QString text = m_source->plainText();
    // Qt emits textChanged for formatting changes too; comparing first keeps those from reaching
    // the model as new input.
    if (text != m_model.source()) m_model.setSource(text);
}

void TwoLayerBar::translationEdited() {
    // Text put into the hidden editor is never the user's, so edits count only while the editor is
    // visible.
    if (m_displaying || !m_translationEdit->isVisible()) return;
    const QString text = m_translationEdit->plainText();
    if (text != m_model.translation()) m_model.userEditedTranslation(text);
}

void TwoLayerBar::display(const BarShown& s) {
    // Nothing new (each keystroke reports several changes): nothing to do.
    const bool newLook = m_shownPalette != palette();
    // Colours are taken from the palette and are not part of the snapshot, so an unchanged
    // snapshot must still be shown again after a switch of look.
    if (m_shown == s && !newLook) return;
    m_shown = s;
    m_shownPalette = palette();
    const QPalette& pal = palette();
    // Writing the fields here is showing, not the user's editing.
    const QScopedValueRollback<bool> showing(m_displaying, true);

    // 1. What is typed; during a covering probe the typed letter is hidden
    // and sizes nothing.
    m_source->setTextFromModel(s.source);
    // While a probe is covered, the field still holds the typed letter but is measured as if it
    // held the placeholder. With the source "a", the letter is hidden, the cover draws the
    // placeholder and the bar keeps its empty width.
    const QString shown = s.coveringProbe ? QString() : s.source;
    m_source->setSizingText(shown.isEmpty() ? BarTexts::placeholder() : shown);
    m_source->setTextHidden(s.coveringProbe);
    BarLook::applyWritingDirection(*m_source, s.sourceID);
    m_probeCover->setColor(BarLook::tertiary(pal));
    m_probeCover->setVisible(s.coveringProbe);
    placeProbeCover();
    m_badge->set(s.tone, s.toneOff);
    m_badge->setVisible(s.badge);

    // 2. The translation, or its editor.
    m_arrow->setText(BarTexts::arrow(InputModel::uiLocale()));
    QPalette arrowPalette = m_arrow->palette();
    arrowPalette.setColor(QPalette::WindowText, BarLook::secondaryInk(pal));
    m_arrow->setPalette(arrowPalette);
    // A long translation is cleaned for display once, not at every
    // keystroke in the source.
    if (s.translation != m_translationFrom || m_translationShown.isNull()) {
        // The raw text is kept as the key for the cleaned copy. The null check in the condition
        // covers the first call, when an empty translation would already equal the empty key.
        m_translationFrom = s.translation;
        m_translationShown = BarTexts::forDisplay(s.translation);
    }
    const QString& translation = m_translationShown;
    // Without a translation the row shows an ellipsis while one is coming, else a single space;
    // either way it gets the secondary ink below.
    m_translation->setTextFromModel(!translation.isEmpty() ? translation
                                    : s.coming             ? QStringLiteral("…")
                                                           : QStringLiteral(" "));
    m_translation->setInk(s.draft || translation.isEmpty() ? BarLook::secondaryInk(pal) : Appearance::primary(pal));
    BarLook::applyWritingDirection(*m_translation, s.foreign);
    BarLook::applyWritingDirection(*m_translationEdit, s.foreign);
    m_translation->setVisible(!s.editing);
    // The editor gets the model's text as it is, not the cleaned copy: translationEdited()
    // compares the field with the model and sends its content back, so cleaning would come out as
    // an edit.
    if (s.editing) m_translationEdit->setTextFromModel(s.translation);
    m_translationEdit->setVisible(s.editing);

    // 3. The back-translation.
    if (s.backLine) {
        // Written only when the line is shown; a hidden back line keeps its old text, which
        // naturalWidth() leaves out.
        m_back->setText(s.backText, s.backLead);
        m_back->setColor(s.backLooksOff ? BarLook::offYellow(pal) : BarLook::secondaryInk(pal));
        BarLook::applyWritingDirection(*m_back, s.sourceID);
    }
    m_back->setVisible(s.backLine);

    // 4. The note after filling.
    m_filled->setText(s.filledNote);
    m_filled->setColor(BarLook::green(pal));
    m_filled->setVisible(!s.filledNote.isEmpty());

    // 5. The voice indicator.
    m_voice->setColor(BarLook::secondaryInk(pal));
    m_voiceRow->setVisible(s.voice);

    // 6. The status line, else the pending-online line.
    m_status->setText(s.status);
    m_status->setColor(BarLook::statusInk(pal));
    m_status->setVisible(!s.status.isEmpty());
    m_pending->setColor(BarLook::secondaryInk(pal));
    // The pending line gives way to a status, so the two never show together.
    m_pending->setVisible(s.status.isEmpty() && s.pending);

    // 7. The screen-recording hint.
    m_screenHint->setVisible(s.screenHint);

    // 8. The key hint.
    if (s.hint) {
        m_hint->setHints(s.hintFull, s.hintPlain);
        m_hint->setColor(BarLook::secondaryInk(pal));
    }
    m_hint->setVisible(s.hint);
    // The parent's layout has to ask for the size again, as texts and visible rows may have
    // changed.
    updateGeometry();
    // Each row repaints itself when its text, colour or place changes; the
    // bar's own painting is its background, which only the look changes.
    // Repainting it all at every keystroke would draw every line of a long
    // translation again.
    if (newLook) update();
}

// The cover is in no layout, so it is fitted to the field by hand, on every display and every
// resize of the bar.
void TwoLayerBar::placeProbeCover() { m_probeCover->setGeometry(m_source->rect()); }

void TwoLayerBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProbeCover();
}

int TwoLayerBar::naturalWidth() const {
    int widest = m_source->naturalWidth();
    // The 8 is the spacing of the source row; like the other additions here it must match the
    // layout built in the constructor.
    if (m_badge->isVisibleTo(this)) widest += 8 + m_badge->sizeHint().width();
    const int translation = m_translationEdit->isVisibleTo(this) ? m_translationEdit->naturalWidth()
                                                                   : m_translation->naturalWidth() - 4;
    widest = std::max(widest, textWidth(m_arrow->font(), m_arrow->text()) + 4 + translation);
    // isVisibleTo() also answers for a bar not on screen yet, so the first size is already right.
    for (const BarLine* line : {m_back, m_filled, m_status, m_pending, static_cast<BarLine*>(m_hint)})
        if (line->isVisibleTo(this)) widest = std::max(widest, line->naturalWidth());
    // The dot's 6 and the row's spacing of 4 come before the text: a text 90 wide needs 100. The
    // stretches on both sides need no room.
    if (m_voiceRow->isVisibleTo(this)) widest = std::max(widest, 6 + 4 + m_voice->naturalWidth());
    if (m_screenHint->isVisibleTo(this)) widest = std::max(widest, m_screenHint->sizeHint().width());
    return widest;
}

QSize TwoLayerBar::sizeHint() const {
    // The content is capped first and the insets added after, so a long text wraps at kMaxWidth
    // and the bar is a little wider than that.
    const int width = std::min(naturalWidth(), BarLook::kMaxWidth) + 2 * BarLook::kInsetX;
    return QSize(width, heightForWidth(width));
}

int TwoLayerBar::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

double TwoLayerBar::translationCap() const {
    const QScreen* shownOn = screen();
    // Without a screen a height of 768 stands in, so the cap stays a usable number.
    const double visible = shownOn ? shownOn->availableGeometry().height() : 768;
    // What the other rows take at the width the bar has.
    const int width = (this->width() > 0 ? this->width() : BarLook::kMaxWidth + 2 * BarLook::kInsetX) - 2 * BarLook::kInsetX;
    double others = 2 * BarLook::kInsetY;
    // The cast holds because the constructor installs a QVBoxLayout on this widget.
    const auto* rows = static_cast<const QBoxLayout*>(layout());
    for (int i = 0; i < rows->count(); ++i) {
        const QWidget* row = rows->itemAt(i)->widget();
        // The translation's row is the one being limited, so it is not counted; hidden rows take
        // no room.
        if (!row || row == m_translationRow || !row->isVisibleTo(this)) continue;
        // One spacing for each row counted is exact: three other rows and the translation's row
        // have three gaps between them.
        others += (row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height()) + rows->spacing();
    }
    // Less the field's own room around its lines; at least three lines,
    // however crowded the screen.
    const double line = QFontMetricsF(m_translation->font()).lineSpacing();
    // The whole bar aims at half the screen. With 1000 available and 120 for the other rows, the
    // translation may take 500 - 120 - 4 = 376. With 300 and 130 only 16 would be left, so three
    // lines of 16 raise it to 48.
    return std::max(3 * line, visible / 2 - others - 4);
}

void TwoLayerBar::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // What repaints under a row that changed (the field being typed in)
    // lies inside the one-pixel outline and away from the rounded corners:
    // a plain fill of the bar's colour.
    const int edge = int(std::ceil(BarLook::kRadius)) + 1;
    // The two rectangles tested below form a cross that leaves out the four corners and the
    // outline. With an edge of 11, a bar of 200 by 60 takes the quick fill for changes within x 11
    // to 188 and y 1 to 58, for example.
    const QRect changed = event->rect();
    if (rect().adjusted(edge, 1, -edge, -1).contains(changed) || rect().adjusted(1, edge, -1, -edge).contains(changed)) {
        p.fillRect(event->rect(), palette().color(QPalette::Window));
        return;
    }
    // A change that touches the outline or a corner paints the whole background, since a plain
    // fill would wipe out the border there.
    BarLook::paintBackground(p, QRectF(rect()), palette());
}
