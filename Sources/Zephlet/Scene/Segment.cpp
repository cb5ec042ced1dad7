/*
 * Derives the strings a segment is known by: an id from its position and text, and a translation
 * key in which kept pieces become numbered placeholders. It also turns sources into names and
 * back.
 */
#include "Zephlet/Scene/Segment.h"

#include <algorithm>
#include <cmath>
#include <utility>

QString Segment::makeID(const QString& text, const QRectF& frame) {
    // std::round rounds halves away from zero, as the id needs.
    const auto x = static_cast<long long>(std::round(frame.normalized().x() / 8.0));
    // Halves show the rule: a top edge of 12 gives 1.5 and so 2, one of -12 gives -2.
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
    // Compares against rawValue() itself, so a new source needs a place in this list as well as a
    // case there.
    for (Source s : {Source::accessibility, Source::recognition, Source::textOnly})
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

namespace {

// Placeholder brackets the reader may have read off the screen.
QString plainBrackets(QString text) {
    text.replace(QChar(0x27E6), QLatin1Char('[')).replace(QChar(0x27E7), QLatin1Char(']'));
    text.replace(QChar(0x301A), QLatin1Char('[')).replace(QChar(0x301B), QLatin1Char(']'));
    return text;
}

} // namespace

QString Segment::translationKey() const {
    QString key = plainBrackets(text);
    // Placeholders already put in, as [start, end): a later piece is never
    // found inside one (the piece "1" in "⟦1⟧").
    QList<std::pair<qsizetype, qsizetype>> tokens;
    for (int i = 0; i < keep.size(); ++i) {
        // The key had its brackets replaced, so the piece needs the same replacement to be found
        // in it.
        const QString piece = plainBrackets(keep[i].text);
        if (piece.isEmpty()) continue;
        qsizetype at = key.indexOf(piece, 0, Qt::CaseSensitive);
        while (at >= 0) {
            const auto inside = std::find_if(tokens.begin(), tokens.end(), [&](const auto& t) {
                return at < t.second && at + piece.size() > t.first;
            });
            if (inside == tokens.end()) break;
            // The next hit may lie in another placeholder, so the loop tests it again.
            at = key.indexOf(piece, inside->second, Qt::CaseSensitive);
        }
        if (at < 0) continue;
        const QString token = QChar(0x27E6) + QString::number(i + 1) + QChar(0x27E7);
        key.replace(at, piece.size(), token);
        // Negative when the piece is the longer: a five-character piece replaced by a
        // three-character placeholder moves what follows by -2.
        const qsizetype grown = token.size() - piece.size();
        // Pieces need not occur in list order, so placeholders to the right must move too or the
        // overlap test would use stale ranges.
        for (auto& t : tokens)
            if (t.first >= at) {
                t.first += grown;
                t.second += grown;
            }
        tokens.append({at, at + token.size()});
    }
    return key;
}
