#include "Zephlet/Views/Symbol.h"

#include <QFile>
#include <QIcon>
#include <QPainter>

namespace Symbol {

namespace {
QString path(const QString& name) { return QStringLiteral(":/icons/symbols/") + name + QStringLiteral(".svg"); }
} // namespace

bool exists(const QString& name) { return !name.isEmpty() && QFile::exists(path(name)); }

QPixmap pixmap(const QString& name, const QColor& colour, int size, qreal devicePixelRatio) {
    if (!exists(name)) return {};
    return pixmapFromFile(path(name), colour, size, devicePixelRatio);
}

QPixmap pixmapFromFile(const QString& file, const QColor& colour, int size, qreal devicePixelRatio) {
    if (size <= 0 || !QFile::exists(file)) return {};
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap shape = QIcon(file).pixmap(QSize(pixels, pixels));
    if (shape.isNull()) return {};
    QPixmap out(shape.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, shape);
    // Keep the shape's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(const QString& name, const QColor& colour, const QColor& checked, int size) {
    QIcon out;
    for (qreal ratio : {1.0, 2.0}) {
        out.addPixmap(pixmap(name, colour, size, ratio), QIcon::Normal, QIcon::Off);
        out.addPixmap(pixmap(name, checked, size, ratio), QIcon::Normal, QIcon::On);
        out.addPixmap(pixmap(name, checked, size, ratio), QIcon::Active, QIcon::On);
    }
    return out;
}

} // namespace Symbol
