#pragma once

#include <QList>
#include <QWidget>

#include <optional>

#include "Zephlet/InputBar/BarShown.h"

class BarField;
class BarLine;
class HintLine;
class InputModel;
class LinkButton;
class QLabel;
class ToneBadge;

// The two-layer bar: the line the user types in (with the tone badge while
// tones apply), the translation under it, and below them as needed the
// back-translation, a note after filling, the voice indicator, a status
// line or the pending-online line, the screen-recording hint and the key
// hint. As wide as its content on one line, up to 380 points, wrapping
// beyond; the translation no taller than leaves the whole bar within half
// the screen's visible height (so it fits above or below any line), and
// scrolled beyond.
class TwoLayerBar final : public QWidget {
public:
    explicit TwoLayerBar(InputModel& model, QWidget* parent = nullptr);

    // Shows a state (edits and keys still go to the model).
    void display(const BarShown& shown);
    // The focus to the source field, out of the translation field.
    void focusSource();

    BarField* sourceField() const { return m_source; }
    BarField* translationField() const { return m_translationEdit; }
    // The translation on show (selectable, not editable).
    BarField* translationView() const { return m_translation; }
    // The most pixels the translation on show grows to.
    double translationCap() const;
    ToneBadge* toneBadge() const { return m_badge; }
    // The parts a mouse-down must reach instead of starting a drag.
    QList<QWidget*> dragExcludedParts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int naturalWidth() const;
    void sourceEdited();
    void translationEdited();
    void placeProbeCover();

    InputModel& m_model;
    QWidget* m_sourceRow;
    BarField* m_source;
    BarLine* m_probeCover;
    ToneBadge* m_badge;
    QWidget* m_translationRow;
    QLabel* m_arrow;
    BarField* m_translation;
    BarField* m_translationEdit;
    BarLine* m_back;
    BarLine* m_filled;
    QWidget* m_voiceRow;
    BarLine* m_voice;
    BarLine* m_status;
    BarLine* m_pending;
    LinkButton* m_screenHint;
    HintLine* m_hint;
    bool m_displaying = false;
    std::optional<BarShown> m_shown; // what was drawn last, in this look
    QPalette m_shownPalette;
    // The last translation shown and its display form.
    QString m_translationFrom;
    QString m_translationShown;
};
