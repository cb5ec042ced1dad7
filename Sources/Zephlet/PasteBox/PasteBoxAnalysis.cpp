#include "PasteBoxAnalysis.h"

#include <cmath>

namespace PasteBox {

namespace {

bool sane(double v) { return std::isfinite(v) && std::abs(v) < 1e7; }

} // namespace

Analysis analyse(const AnalysisInput& in) {
    Analysis out;
    const auto pixels = Pixels::fromImage(in.image);
    if (!pixels || !(in.scale > 0) || !sane(in.scale)) return out; // noCapture
    out.result = Lost::notFound;
    if (!in.profile.border) return out;
    const double s = in.scale;
    const QRectF& R = in.rect;

    // A hint inside the image probes the column the user clicked in, and
    // the box found there counts only when it holds the click.
    bool hintInside = false;
    double px = 0, py = 0;
    std::optional<QRect> border;
    if (in.hint && sane(in.hint->x()) && sane(in.hint->y())) {
        px = (in.hint->x() - R.left()) * s;
        py = (R.bottom() - in.hint->y()) * s;
        hintInside = px >= 0 && px < pixels->width() && py >= 0 && py < pixels->height();
        if (hintInside) {
            border = findBorder(*pixels, *in.profile.border, int(px));
            if (border && !QRectF(*border).contains(QPointF(px, py))) border.reset();
        }
    }
    if (!border) border = findBorder(*pixels, *in.profile.border);
    if (!border) return out;

    const Insets& inset = in.profile.textInsets;
    const QRectF area(border->x() + s * inset.left, border->y() + s * inset.top,
                      border->width() - s * (inset.left + inset.right), border->height() - s * (inset.top + inset.bottom));
    if (!(area.width() > 20 * s) || !(area.height() > 0.8 * s * in.profile.lineHeight)) return out;

    // The background two points below the top line, in the middle.
    const double midX = border->x() + 2 * s + (border->width() - 4 * s) / 2;
    const double topY = border->y() + 2 * s;
    const int bx = int(midX), by = int(topY);
    if (bx < 0 || by < 0 || bx >= pixels->width() || by >= pixels->height()) return out;
    Profile profile = in.profile;
    profile.background = pixels->at(bx, by);

    Box box;
    box.pid = in.pid;
    box.windowID = in.windowID;
    box.windowFrame = in.windowFrame;
    box.background = profile.background;
    box.dark = in.profile.dark;
    box.measuredAt = in.now;
    box.empty = isEmpty(*pixels, area, profile);
    if (!box.empty) {
        const auto end = draftEnd(*pixels, area, profile, s);
        if (!end) {
            out.result = Lost::draft;
            return out;
        }
        if (hintInside && area.contains(QPointF(px, py))) {
            const double top = end->top - 2 * s, bottom = end->bottom + 2 * s;
            const bool above = py < top;
            const bool onLineBeforeEnd = py >= top && py <= bottom && px < end->end.x() - s;
            if (above || onLineBeforeEnd) {
                out.result = Lost::caretInsideDraft;
                return out;
            }
        }
        box.lastLineEnd = QPointF(R.left() + end->end.x() / s, R.bottom() - end->end.y() / s);
    }
    box.textArea = QRectF(R.left() + area.x() / s, R.bottom() - (area.y() + area.height()) / s, area.width() / s,
                          area.height() / s);
    out.result = box;
    // Learned over the text area as the box reports it, back in pixels.
    const QRectF back((box.textArea.left() - R.left()) * s, (R.bottom() - box.textArea.bottom()) * s,
                      box.textArea.width() * s, box.textArea.height() * s);
    out.learned = learn(*pixels, back, profile, s, box.empty);
    return out;
}

} // namespace PasteBox
