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

PasteboardItems Pasteboard::items() const {
    const PasteboardContents all = contents();
    if (all.isEmpty()) return {};
    return {all};
}

void Pasteboard::setItems(const PasteboardItems& items) {
    // A pasteboard of one item keeps every type of every item, the first
    // item's data winning where two items share a type.
    PasteboardContents merged;
    for (const PasteboardContents& item : items)
        for (auto it = item.constBegin(); it != item.constEnd(); ++it)
            if (!merged.contains(it.key())) merged.insert(it.key(), it.value());
    setContents(merged);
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
