#include <algorithm>

#include "Zephlet/Watch/WatchPipeline.h"

// Judging what is worth translating, translating and measuring room come
// with the translation side of the watch; until then every confidently
// read segment is covered, nothing is sent, and the paint holds no
// translations.

bool WatchPipeline::worthCovering(const Segment& segment) const { return segment.confident; }

void WatchPipeline::updateWindowLanguage() {}

void WatchPipeline::requestTranslations() {}

bool WatchPipeline::roomsChanged(const Frame&) { return false; }

void WatchPipeline::updateProgress() {
    if (!window || paused || resizePending || broken) return;
    const WatchProgress state = bigRead ? WatchProgress::reading : WatchProgress::idle;
    const std::optional<QRectF> where =
        selection.kind() == WatchSelection::Kind::window ? std::nullopt : selection.rect();
    if (reported && reported->state == state && reported->area == where) return;
    reported = Reported{state, where};
    painting.progress(state, where, *window);
}

void WatchPipeline::repaint() {
    if (!window || paused || resizePending || broken) return;
    QList<Segment> ordered = shown.values();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.top() < b.frame.top(); });
    PaintStyle style;
    style.fontSize = fontSize;
    painting.paint(ordered, {}, *window, style);
    updateProgress();
}
