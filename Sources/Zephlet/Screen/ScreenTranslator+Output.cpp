#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"
#include "Zephlet/Views/Snapshot.h"

// Translation views over the capture and what the session puts out. Every
// task holds the controller weakly and does nothing once the session it
// started in has ended.

namespace {

QString pageName(CapturePage page) { return page == CapturePage::image ? QStringLiteral("image") : QStringLiteral("text"); }

QString phaseName(const CaptureTranslationPhase& phase) {
    switch (phase.kind) {
    case CaptureTranslationPhase::recognizing: return QStringLiteral("recognizing");
    case CaptureTranslationPhase::translating: return QStringLiteral("translating");
    case CaptureTranslationPhase::done: return QStringLiteral("done");
    case CaptureTranslationPhase::noText: return QStringLiteral("noText");
    case CaptureTranslationPhase::failed: break;
    }
    return QStringLiteral("failed");
}

ScreenTranslator* alive(const std::weak_ptr<ScreenTranslator*>& weak) {
    auto live = weak.lock();
    return live ? *live : nullptr;
}

} // namespace

QList<Annotation> ScreenTranslator::currentAnnotations() const {
    return m_canvas ? m_canvas->annotations() : QList<Annotation>{};
}

void ScreenTranslator::startTranslation(const CaptureImage& capture, CapturePage page) {
    SelectionView* view = m_overlay->activeView();
    if (!view) return;
    if (m_canvas) {
        m_canvas->commitText();
        m_canvas->setTool(std::nullopt);
    }
    const std::optional<CaptureImage> annotated = CaptureOutput::annotated(capture, currentAnnotations());
    if (!annotated) {
        showStatus(text(QStringLiteral("capture.status.annotateFailed")), 3);
        return;
    }
    CaptureTranslationViewing* made = makeTranslationView(*annotated);
    made->setPage(page);
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    QPointer<CaptureTranslationViewing> guard(made);
    made->onPhaseChange = [weak, guard](const CaptureTranslationPhase&) {
        ScreenTranslator* self = alive(weak);
        if (self && guard) self->phaseChanged(guard);
    };
    made->setParent(view);
    if (m_toolbar) made->stackUnder(m_toolbar);
    else made->raise();
    made->show();
    m_slot.show(made, currentAnnotations());
    updateAdjustable();
    updateToolbarState();
}

void ScreenTranslator::phaseChanged(CaptureTranslationViewing* view) {
    if (view != m_slot.shown()) return;
    Log::event(QStringLiteral("screen_phase"), {{QStringLiteral("phase"), phaseName(view->phase())}});
    updateToolbarState();
    if (view->phase().kind == CaptureTranslationPhase::done) {
        if (SelectionView* active = m_overlay->activeView())
            Snapshot::save(active->window(), QStringLiteral("capture-translated"), 0.4);
    }
}

void ScreenTranslator::togglePage(CapturePage page) {
    if (CaptureTranslationViewing* shown = m_slot.shown()) {
        if (shown->page() == page) {
            m_slot.close();
            updateAdjustable();
        } else {
            shown->setPage(page);
            Log::event(QStringLiteral("screen_page"), {{QStringLiteral("page"), pageName(page)}});
            if (page == CapturePage::text) {
                if (SelectionView* active = m_overlay->activeView())
                    Snapshot::save(active->window(), QStringLiteral("capture-text"), 0.8);
            }
        }
        updateToolbarState();
        return;
    }
    if (CaptureTranslationViewing* reused = m_slot.reopen(currentAnnotations())) {
        if (m_canvas) m_canvas->setTool(std::nullopt);
        reused->setPage(page);
        Log::event(QStringLiteral("screen_translation_reused"), {{QStringLiteral("page"), pageName(page)}});
        updateAdjustable();
        updateToolbarState();
        return;
    }
    detach(pageTask(m_self, m_session, page));
}

Task<void> ScreenTranslator::pageTask(std::weak_ptr<ScreenTranslator*> weak, int session, CapturePage page) {
    const std::optional<CaptureImage> capture = co_await captureWait(weak);
    ScreenTranslator* self = alive(weak);
    if (!self || self->m_session != session || self->m_slot.shown()) co_return;
    if (capture) self->startTranslation(*capture, page);
    else self->showStatus(text(QStringLiteral("capture.status.captureFailed")), 3);
}

Task<std::optional<CaptureImage>> ScreenTranslator::captureWait(std::weak_ptr<ScreenTranslator*> weak) {
    for (;;) {
        ScreenTranslator* self = alive(weak);
        if (!self) co_return std::nullopt;
        if (self->m_capture) {
            // A copy: co_return of a member moves out of it with this
            // compiler, which would empty the session's capture.
            std::optional<CaptureImage> copy = self->m_capture;
            co_return copy;
        }
        if (!self->m_captureTask) co_return std::nullopt;
        const int generation = self->m_generation;
        const SharedResult<std::optional<CaptureImage>> task = *self->m_captureTask;
        std::optional<CaptureImage> result = co_await task;
        self = alive(weak);
        if (!self) co_return std::nullopt;
        if (self->m_generation == generation) co_return result;
        // Settled again meanwhile: follow the newer capture.
    }
}

void ScreenTranslator::withOutput(OutputAction action) { detach(outputTask(m_self, m_session, std::move(action))); }

Task<void> ScreenTranslator::outputTask(std::weak_ptr<ScreenTranslator*> weak, int session, OutputAction action) {
    const std::optional<CaptureImage> capture = co_await captureWait(weak);
    ScreenTranslator* self = alive(weak);
    if (!self || self->m_session != session) co_return;
    if (!capture) {
        self->showStatus(text(QStringLiteral("capture.status.captureFailed")), 3);
        co_return;
    }
    const std::optional<CaptureImage> annotated = CaptureOutput::annotated(*capture, self->currentAnnotations());
    if (!annotated) {
        self->showStatus(text(QStringLiteral("capture.status.annotateFailed")), 3);
        co_return;
    }
    const std::optional<QImage> image = CaptureOutput::image(*annotated, self->m_slot.shown());
    if (!image) co_return; // still translating: the items are disabled then
    action(*image, annotated->scale, *annotated);
}

void ScreenTranslator::copyOutput() {
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    const int session = m_session;
    withOutput([weak, session](const QImage& image, double scale, const CaptureImage&) {
        detach(copyTask(weak, session, image, scale, false));
    });
}

void ScreenTranslator::finish(const QImage& image, double scale) { detach(copyTask(m_self, m_session, image, scale, true)); }

Task<void> ScreenTranslator::copyTask(std::weak_ptr<ScreenTranslator*> weak, int session, QImage image, double scale,
                                      bool fromDone) {
    ScreenTranslator* self = alive(weak);
    if (!self) co_return;
    const auto copy = self->copyImage;
    const bool copied = co_await copy(std::move(image), scale);
    const Log::Fields from = fromDone ? Log::Fields{{QStringLiteral("from"), QStringLiteral("done")}} : Log::Fields{};
    Log::event(copied ? QStringLiteral("screen_copied") : QStringLiteral("screen_copy_failed"), from);
    self = alive(weak);
    if (!self || self->m_session != session || !copied) co_return;
    if (fromDone) self->end();
    else self->showStatus(text(QStringLiteral("capture.status.copied")), 1.6);
}

void ScreenTranslator::save(const QImage& image, double scale) {
    if (m_tip) m_tip->hide();
    m_overlay->setHidden(true);
    if (!m_appToRestore) {
        const std::optional<Platform::RunningApplication> front = Platform::workspace().frontmostApplication();
        if (front && front->pid != Platform::workspace().currentProcessID()) m_appToRestore = front->pid;
    }
    detach(saveTask(m_self, m_session, image, scale));
}

Task<void> ScreenTranslator::saveTask(std::weak_ptr<ScreenTranslator*> weak, int session, QImage image, double scale) {
    ScreenTranslator* self = alive(weak);
    if (!self) co_return;
    const auto panel = self->savePanel;
    const CaptureOutput::SaveResult result = co_await panel(std::move(image), scale, Platform::clock().now());
    const char* names[] = {"saved", "cancelled", "failed"};
    Log::event(QStringLiteral("screen_save"), {{QStringLiteral("result"), QString::fromLatin1(names[int(result)])}});
    self = alive(weak);
    if (!self || self->m_session != session) co_return;
    switch (result) {
    case CaptureOutput::SaveResult::saved: self->end(); break;
    case CaptureOutput::SaveResult::cancelled: self->m_overlay->setHidden(false); break;
    case CaptureOutput::SaveResult::failed:
        self->m_overlay->setHidden(false);
        self->showStatus(text(QStringLiteral("capture.status.saveFailed")), 3);
        break;
    }
}

void ScreenTranslator::pinOutput() {
    std::weak_ptr<ScreenTranslator*> weak = m_self;
    withOutput([weak](const QImage& image, double, const CaptureImage& annotated) {
        ScreenTranslator* self = alive(weak);
        if (!self || !self->m_selection || !self->m_screen) return;
        const double s = annotated.scale > 0 ? annotated.scale : 1;
        const QSizeF size(annotated.image.width() / s, annotated.image.height() / s);
        const QRectF place = self->m_selection->translated(self->m_screen->frame.topLeft());
        self->pinImage(image, size, place);
        self->end();
    });
}
