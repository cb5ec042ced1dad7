#include "Foundation/Clock.h"
#include "Platform/Platform.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Small marks over shown text: pending where a translation is still
// awaited, unsure over foreign text read without confidence (which gets no
// translation). Sent to the painter only when they change.

void WatchPipeline::updateMarks(const QHash<QString, QString>& translations, const WatchedWindow& w) {
    const QDateTime now = Platform::clock().now();
    const QString native = nativeLanguage();
    QSet<QString> pending;
    QSet<QString> unsure;
    for (const Segment& s : std::as_const(shown)) {
        if (!translations.contains(s.id) && waiting(s, now)) pending.insert(s.id);
        if (s.confident || !inArea(s) || ReadingText::notWorthTranslating(s.text)) continue;
        const auto top = Platform::languageRecognition().dominantLanguage(s.text);
        if (!top || baseLanguage(top->language) != baseLanguage(native)) unsure.insert(s.id);
    }
    if (marked && marked->pending == pending && marked->unsure == unsure) return;
    marked = Marked{pending, unsure};
    QStringList p(pending.cbegin(), pending.cend());
    QStringList u(unsure.cbegin(), unsure.cend());
    p.sort();
    u.sort();
    painting.marks(p, u, w);
}
