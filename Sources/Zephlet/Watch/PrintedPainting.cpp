#include "Zephlet/Watch/PrintedPainting.h"

#include <cstdio>

PrintedPainting::PrintedPainting(std::unique_ptr<Painting> inner, std::function<void(const QString&)> print)
    : m_inner(std::move(inner)), m_print(std::move(print)) {}

void PrintedPainting::paint(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                            const WatchedWindow& window, const PaintStyle& style) {
    for (const Segment& segment : segments) {
        const QString text = translations.value(segment.id);
        if (text.isEmpty() || m_printed.contains(text)) continue;
        m_printed.insert(text);
        m_print(QStringLiteral("⌖ ") + line(text));
    }
    m_inner->paint(segments, translations, window, style);
}

void PrintedPainting::cover(const QList<QRectF>& rects, const WatchedWindow& window) {
    if (auto* inner = dynamic_cast<CoverPainting*>(m_inner.get())) inner->cover(rects, window);
}

QString PrintedPainting::line(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

void PrintedPainting::toStandardOutput(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
