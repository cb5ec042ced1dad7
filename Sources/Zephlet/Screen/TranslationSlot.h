#pragma once

#include <QList>
#include <QPointer>

#include "Zephlet/CaptureView/Annotation.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"

// Where a session's translation views are: the one on screen, and one that
// finished and was closed, kept hidden so that opening it again with the
// same annotations costs no new reading or translating. Every other view is
// detached (its phase callback dropped, the widget deleted). A view is
// never both shown and parked.
class TranslationSlot {
public:
    ~TranslationSlot() { discard(); }

    CaptureTranslationViewing* shown() const { return m_shown; }
    CaptureTranslationViewing* parked() const { return m_parked; }

    // Shows `view`, made with `annotations` burnt in; any other view goes.
    void show(CaptureTranslationViewing* view, const QList<Annotation>& annotations);
    // Closes the shown view: parked when it finished (done or noText),
    // detached otherwise (an unfinished or failed one is never kept).
    void close();
    // The parked view shown again when it was made with exactly these
    // annotations; otherwise it is detached and the answer is none.
    CaptureTranslationViewing* reopen(const QList<Annotation>& annotations);
    // Detaches both views.
    void discard();

    static void detach(CaptureTranslationViewing* view);

private:
    QPointer<CaptureTranslationViewing> m_shown;
    QPointer<CaptureTranslationViewing> m_parked;
    QList<Annotation> m_shownAnnotations;
    QList<Annotation> m_parkedAnnotations;
};
