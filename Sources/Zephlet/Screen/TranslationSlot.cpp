/*
 * Moves a view between two guarded pointers, on screen and parked, and deletes whatever falls out
 * of both. The annotation list moves with the view, since reopen compares it to decide whether the
 * parked picture still fits.
 */
#include "Zephlet/Screen/TranslationSlot.h"

void TranslationSlot::detach(CaptureTranslationViewing* view) {
    if (!view) return;
    // Dropped before the delete, so nothing that happens during destruction can reach the owner
    // through it.
    view->onPhaseChange = nullptr;
    delete view;
}

void TranslationSlot::show(CaptureTranslationViewing* view, const QList<Annotation>& annotations) {
    // The comparison lets the view already on screen, or the parked one, be passed in without
    // being deleted here.
    if (m_shown && m_shown != view) detach(m_shown);
    if (m_parked && m_parked != view) detach(m_parked);
    m_parked = nullptr;
    m_shown = view;
    m_shownAnnotations = annotations;
}

void TranslationSlot::close() {
    if (!m_shown) return;
    CaptureTranslationViewing* view = m_shown;
    m_shown = nullptr;
    const auto kind = view->phase().kind;
    if (kind == CaptureTranslationPhase::done || kind == CaptureTranslationPhase::noText) {
        if (m_parked && m_parked != view) detach(m_parked);
        view->hide();
        m_parked = view;
        m_parkedAnnotations = m_shownAnnotations;
    } else {
        detach(view);
    }
}

CaptureTranslationViewing* TranslationSlot::reopen(const QList<Annotation>& annotations) {
    if (!m_parked) return nullptr;
    CaptureTranslationViewing* view = m_parked;
    m_parked = nullptr;
    if (m_parkedAnnotations != annotations) {
        detach(view);
        return nullptr;
    }
    view->show();
    m_shown = view;
    m_shownAnnotations = annotations;
    return view;
}

void TranslationSlot::discard() {
    detach(m_shown);
    detach(m_parked);
    m_shown = nullptr;
    m_parked = nullptr;
}
