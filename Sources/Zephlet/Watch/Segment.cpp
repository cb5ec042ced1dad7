#include "Zephlet/Watch/Segment.h"

#include <cmath>

QString Segment::makeID(const QString& text, const QRectF& frame) {
    // std::round rounds halves away from zero, as the id needs.
    const auto x = static_cast<long long>(std::round(frame.normalized().x() / 8.0));
    const auto y = static_cast<long long>(std::round(frame.normalized().y() / 8.0));
    return QString::number(x) + QLatin1Char(',') + QString::number(y) + QLatin1Char('|') + text;
}

QString Segment::rawValue(Source source) {
    switch (source) {
    case Source::accessibility: return QStringLiteral("accessibility");
    case Source::recognition: return QStringLiteral("recognition");
    case Source::textOnly: return QStringLiteral("textOnly");
    }
    return {};
}

std::optional<Segment::Source> Segment::sourceFromRaw(const QString& raw) {
    for (Source s : {Source::accessibility, Source::recognition, Source::textOnly})
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}
