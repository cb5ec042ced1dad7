#pragma once

// A chat window of the simulated desktop drawn in a profile's colours: a
// message list and, 10 points above the bottom, the outlined input box
// (580 x 120 points in a 600-point window), with an optional draft and
// caret.
#include <QPainter>

#include "Platform/Sim/SimScreenCapture.h"
#include "PasteBoxBitmaps.h"

namespace PasteBoxBitmaps {

enum class Draft { none, line, blob, lineAndCaret };

inline Platform::Sim::SimScreenCapture::Painter chatWindow(const PasteBox::Profile& p, bool box, Draft draft) {
    return [p, box, draft](QPainter& painter, QSizeF size) {
        painter.fillRect(QRectF(QPointF(0, 0), size), qcolor(PasteBox::RGB{40, 40, 44}));
        if (!box) return;
        const QRectF outer(10, size.height() - 130, size.width() - 20, 120);
        painter.fillRect(outer, qcolor(*p.border));
        painter.fillRect(outer.adjusted(1, 1, -1, -1), qcolor(p.background));
        const QPointF text = outer.topLeft() + QPointF(p.textInsets.left, p.textInsets.top);
        if (draft == Draft::line || draft == Draft::lineAndCaret)
            painter.fillRect(QRectF(text + QPointF(10, 3), QSizeF(80, 12)), qcolor(p.textColor));
        if (draft == Draft::lineAndCaret)
            painter.fillRect(QRectF(text + QPointF(92, 0), QSizeF(2, 18)), qcolor(PasteBox::RGB{80, 200, 90}));
        if (draft == Draft::blob) painter.fillRect(QRectF(text + QPointF(10, 3), QSizeF(10, 1)), qcolor(p.textColor)); // too low for a line
    };
}

} // namespace PasteBoxBitmaps
