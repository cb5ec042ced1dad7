#include "Zephlet/CaptureView/AnnotationRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QColorSpace>
#include <QColorTransform>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Zephlet/CaptureView/AnnotationGeometry.h"

namespace AnnotationRenderer {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The annotation's colour in the colour space of what it is drawn on: a
// capture in a wider space still gets the sRGB colour the user picked.
QColor inkFor(AnnotationColor color, const QPaintDevice* device) {
    const QColor srgb = AnnotationColors::rgb(color);
    const auto* image = dynamic_cast<const QImage*>(device);
    if (!image) return srgb;
    const QColorSpace space = image->colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return srgb;
    return QColorSpace(QColorSpace::SRgb).transformationToColorSpace(space).map(srgb);
}

void setUpDocument(QTextDocument& document, const QString& text, const QFont& font, double width) {
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setTextWidth(width);
    document.setPlainText(text);
}

// Draws `image` over `area` (y up) upright: images are addressed from the
// top, the painter's y grows upward.
void drawUpright(QPainter& painter, const QRectF& area, const QImage& image) {
    painter.save();
    if (painter.transform().type() <= QTransform::TxScale) {
        // Mapped to the device first: an upright, axis-aligned stretch is
        // the painter's fast path, a mirrored one is not.
        const QRectF target = painter.transform().mapRect(area);
        painter.resetTransform();
        painter.drawImage(target, image);
    } else {
        painter.translate(area.x(), area.y() + area.height());
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, area.width(), area.height()), image);
    }
    painter.restore();
}

} // namespace

QFont textFont(AnnotationSize size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixels of the painter's user space, which is the capture's points.
    font.setPixelSize(int(AnnotationSizes::textFontSize(size)));
    font.setWeight(QFont::Medium);
    return font;
}

double textHeight(const QString& text, const QFont& font, double width) {
    QTextDocument document;
    setUpDocument(document, text, font, width);
    return std::max(std::ceil(document.size().height()), std::ceil(QFontMetricsF(font).lineSpacing()));
}

QPainterPath penPath(const QList<QPointF>& points) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i], b = points[i + 1];
        path.quadTo(a, (a + b) / 2);
    }
    path.lineTo(points.last());
    return path;
}

std::optional<QImage> pixelated(const QImage& image, const QRectF& area, const QSizeF& imageSize, double block) {
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0) || !(block > 0) || image.isNull()) return std::nullopt;
    const int W = image.width(), H = image.height();
    const double sx = W / imageSize.width(), sy = H / imageSize.height();
    // Pixels are addressed from the top.
    const double top = imageSize.height() - (area.y() + area.height());
    const int x0 = std::max(0, int(std::floor(area.x() * sx)));
    const int y0 = std::max(0, int(std::floor(top * sy)));
    const int x1 = std::min(W, int(std::ceil((area.x() + area.width()) * sx)));
    const int y1 = std::min(H, int(std::ceil((top + area.height()) * sy)));
    const int cw = x1 - x0, ch = y1 - y0;
    if (cw < 1 || ch < 1) return std::nullopt;
    const int cols = std::max(1, int(std::ceil(area.width() / block)));
    const int rows = std::max(1, int(std::ceil(area.height() / block)));

    // Premultiplied 32-bit pixels are read in place; anything else is
    // converted, the crop only.
    QImage converted;
    const QImage* pixels = &image;
    int ox = x0, oy = y0;
    const QImage::Format f = image.format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32) {
        converted = image.copy(x0, y0, cw, ch).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull()) return std::nullopt;
        pixels = &converted;
        ox = oy = 0;
    }
    // Column c covers the crop's x from colStart[c] up to colStart[c + 1]:
    // the pixels with min(cols - 1, x * cols / cw) == c.
    std::vector<int> colStart(static_cast<size_t>(cols) + 1, cw);
    for (int x = cw - 1; x >= 0; --x)
        colStart[size_t(std::min(cols - 1, int(qint64(x) * cols / cw)))] = x;
    for (int c = cols - 1; c >= 0; --c)
        colStart[size_t(c)] = std::min(colStart[size_t(c)], colStart[size_t(c) + 1]);
    std::vector<quint64> sums(size_t(cols) * size_t(rows) * 4, 0);
    std::vector<quint64> counts(size_t(cols) * size_t(rows), 0);
    const bool opaque = pixels->format() == QImage::Format_RGB32;
    for (int y = 0; y < ch; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels->constScanLine(oy + y)) + ox;
        const size_t row = size_t(std::min(rows - 1, int(qint64(y) * rows / ch)));
        quint64* rowSums = sums.data() + row * size_t(cols) * 4;
        quint64* rowCounts = counts.data() + row * size_t(cols);
        for (int c = 0; c < cols; ++c) {
            // A run of one cell in one row: at most a block's pixels, so
            // 32-bit sums do not overflow.
            quint32 r = 0, g = 0, b = 0, a = 0;
            const int from = colStart[size_t(c)], to = colStart[size_t(c) + 1];
            for (int x = from; x < to; ++x) {
                const QRgb p = line[x];
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                a += qAlpha(p);
            }
            quint64* s = rowSums + size_t(c) * 4;
            s[0] += r;
            s[1] += g;
            s[2] += b;
            s[3] += opaque ? quint32(255 * (to - from)) : a;
            rowCounts[c] += quint64(to - from);
        }
    }
    QImage cells(cols, rows, QImage::Format_ARGB32_Premultiplied);
    if (cells.isNull()) return std::nullopt;
    cells.setColorSpace(image.colorSpace());
    for (int r = 0; r < rows; ++r) {
        auto* out = reinterpret_cast<QRgb*>(cells.scanLine(r));
        for (int c = 0; c < cols; ++c) {
            const size_t i = size_t(r) * size_t(cols) + size_t(c);
            const quint64 n = counts[i];
            if (n == 0) {
                out[c] = 0; // no pixel fell into it: transparent
                continue;
            }
            auto mean = [&](int k) { return int((sums[i * 4 + size_t(k)] + n / 2) / n); };
            out[c] = qRgba(mean(0), mean(1), mean(2), mean(3));
        }
    }
    return cells;
}

void draw(QPainter& painter, const Annotation& annotation, const QSizeF& imageSize, const QImage* source) {
    painter.save();
    const QColor ink = inkFor(annotation.color, painter.device());
    const double width = AnnotationSizes::lineWidth(annotation.size);
    QPen pen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    std::visit(Overloaded{
                   [&](const Annotation::Rectangle& s) {
                       pen.setJoinStyle(Qt::MiterJoin); // sharp corners
                       painter.setPen(pen);
                       painter.drawRect(s.rect);
                   },
                   [&](const Annotation::Ellipse& s) { painter.drawEllipse(s.rect); },
                   [&](const Annotation::Arrow& s) {
                       const auto head = AnnotationGeometry::arrowHead(s.from, s.to, width);
                       if (!head) return;
                       painter.drawLine(s.from, head->shaftEnd);
                       QPainterPath triangle;
                       triangle.setFillRule(Qt::WindingFill);
                       triangle.moveTo(head->tip);
                       triangle.lineTo(head->left);
                       triangle.lineTo(head->right);
                       triangle.closeSubpath();
                       painter.fillPath(triangle, ink);
                   },
                   [&](const Annotation::Pen& s) { painter.strokePath(penPath(s.points), pen); },
                   [&](const Annotation::Mosaic& s) {
                       const QRectF area = s.rect.intersected(QRectF(QPointF(0, 0), imageSize));
                       if (area.isEmpty()) return;
                       std::optional<QImage> cells;
                       if (source)
                           cells = pixelated(*source, area, imageSize, AnnotationSizes::mosaicBlock(annotation.size));
                       if (cells) {
                           // Each cell a sharp block: no smoothing, no soft edges.
                           painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                           painter.setRenderHint(QPainter::Antialiasing, false);
                           drawUpright(painter, area, *cells);
                       } else {
                           painter.fillRect(area, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.7f));
                       }
                   },
                   [&](const Annotation::Text& s) {
                       const QFont font = textFont(annotation.size);
                       QTextDocument document;
                       setUpDocument(document, s.text, font, s.width);
                       const double height =
                           std::max(std::ceil(document.size().height()), std::ceil(QFontMetricsF(font).lineSpacing()));
                       // The block hangs down from its top-left corner; text
                       // is laid out from the top, so the painter is turned
                       // upright there.
                       painter.translate(s.topLeft);
                       painter.scale(1, -1);
                       QAbstractTextDocumentLayout::PaintContext context;
                       context.palette.setColor(QPalette::Text, ink);
                       context.clip = QRectF(0, 0, s.width, height);
                       document.documentLayout()->draw(&painter, context);
                   },
               },
               annotation.shape);
    painter.restore();
}

std::optional<QImage> render(const QList<Annotation>& annotations, const QImage& image, double scale) {
    if (annotations.isEmpty()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || out.width() == 0 || out.height() == 0) return std::nullopt;
    if (!image.colorSpace().isValid()) out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const double s = scale > 0 ? scale : 1;
    {
        QPainter painter(&out);
        if (!painter.isActive()) return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        // One transform: the capture's points, y up, onto its pixels.
        painter.setTransform(QTransform(s, 0, 0, -s, 0, out.height()));
        const QSizeF size(out.width() / s, out.height() / s);
        // The mosaic reads what lies beneath it at that moment: earlier
        // annotations are pixelated with the capture, later ones are not.
        for (const Annotation& annotation : annotations)
            draw(painter, annotation, size, &out);
    }
    return out;
}

} // namespace AnnotationRenderer
