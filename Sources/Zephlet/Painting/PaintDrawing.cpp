#include "Zephlet/Painting/PaintDrawing.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <memory>

#include "Zephlet/Views/Appearance.h"

namespace PaintDrawing {

QColor patchColor(const PaintBlock& block) {
    if (block.colors && block.colors->background.size() >= 3) {
        const auto& b = block.colors->background;
        return QColor(b[0], b[1], b[2]);
    }
    return QGuiApplication::palette().color(QPalette::Window);
}

QRectF patchRect(const QRectF& rect, double pixel, bool wholePoints) {
    const QRectF grown = rect.adjusted(-pixel, -pixel, pixel, pixel);
    return wholePoints ? QRectF(grown.toAlignedRect()) : grown;
}

void block(QPainter& painter, const PaintBlock& b, double pixel, bool wholePoints) {
    painter.fillRect(patchRect(b.rect, pixel, wholePoints), patchColor(b));
    text(painter, b);
}

void text(QPainter& painter, const PaintBlock& b) {
    painter.save();
    painter.setClipRect(b.rect, Qt::IntersectClip);
    painter.translate(b.rect.left() + b.textInset, b.rect.top() - b.textShift);
    const std::unique_ptr<QTextDocument> document = b.text.document(b.rect.width() - b.textInset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Appearance::primary(QGuiApplication::palette()));
    document->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace PaintDrawing
