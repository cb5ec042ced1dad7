#include "Platform/Pasteboard.h"

#include <QBuffer>

namespace Platform {

std::optional<QString> Pasteboard::string() const {
    const PasteboardContents all = contents();
    for (const QString& type : {kPlainTextType, QStringLiteral("text/plain")}) {
        auto it = all.constFind(type);
        if (it != all.constEnd()) return QString::fromUtf8(it.value());
    }
    return std::nullopt;
}

void Pasteboard::setString(const QString& text) { setContents({{kPlainTextType, text.toUtf8()}}); }

QImage Pasteboard::image() const {
    const PasteboardContents all = contents();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (!it.key().startsWith(QLatin1String("image/"))) continue;
        QImage image;
        if (image.loadFromData(it.value())) return image;
    }
    return {};
}

void Pasteboard::setImage(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        clearContents();
        return;
    }
    setContents({{kPngType, png}});
}

} // namespace Platform
