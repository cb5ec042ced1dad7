#include "Zephlet/Text/Glossary/GlossaryHits.h"

#include <QSet>

#include <algorithm>

namespace {

void sortByLocation(QList<GlossaryMatch>& list) {
    std::stable_sort(list.begin(), list.end(), [](const GlossaryMatch& a, const GlossaryMatch& b) {
        return a.range.location < b.range.location;
    });
}

} // namespace

QList<GlossaryMatch> GlossaryHits::all() const {
    QList<GlossaryMatch> list = keeps + pairs + overflow;
    sortByLocation(list);
    return list;
}

QString GlossaryHits::fingerprint() const {
    QSet<QString> pieces;
    for (const GlossaryMatch& m : all())
        pieces.insert(m.source.toLower() + QChar(0x0002) + (m.keeps ? QString(QChar(0x0003)) : m.target));
    QStringList sorted(pieces.begin(), pieces.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QChar(0x0004));
}

QList<GlossaryPair> GlossaryHits::terms() const {
    QList<GlossaryMatch> list = pairs + keeps;
    sortByLocation(list);
    QSet<QString> seen;
    QList<GlossaryPair> out;
    for (const GlossaryMatch& m : list) {
        const QString key = m.source.toLower() + QChar(0x0002) + (m.keeps ? QString() : m.target);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append({m.source, m.keeps ? m.source : m.target});
    }
    return out;
}

GlossaryHits GlossaryHits::keepsOnly() const {
    GlossaryHits hits;
    hits.keeps = keeps;
    for (const GlossaryMatch& m : overflow)
        if (m.keeps) hits.overflow.append(m);
    return hits;
}
