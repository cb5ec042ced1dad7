#include "Zephlet/Watch/WatchLocalTranslation.h"

#include <QMap>

#include "Platform/OnDeviceTranslation.h"
#include "Platform/Platform.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/TranslationText.h"

namespace WatchLocalTranslation {

Task<QList<std::optional<QString>>> translate(QStringList texts, QString target, UserGlossary glossary) {
    QList<std::optional<QString>> results(texts.size());
    // Ordered by language, so groups go in a repeatable order.
    QMap<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (const auto language = Platform::languageRecognition().dominantLanguage(texts[i]))
            groups[language->language].append(i);

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString source = group.key();
        const Platform::PackAvailability availability = co_await Platform::translation().status(source, target);
        if (availability.status != Platform::PackStatus::installed) continue;
        const auto session = Platform::translation().session(source, target);
        QStringList members;
        for (qsizetype i : group.value())
            members.append(texts[i]);
        const QList<QList<Text::Range>> ranges = glossary.keepRanges(members, target);
        QList<TermGuard> guards;
        for (qsizetype k = 0; k < members.size(); ++k)
            guards.append(TermGuard(members[k], source, target, TermGuard::PlaceholderStyle::whiteSquare,
                                    TermGuard::Scope::full, true, k < ranges.size() ? ranges[k] : QList<Text::Range>{}));
        QStringList translated;
        try {
            translated = co_await TranslationText::translate(guards, session, target);
        } catch (...) {
            // A failed session leaves its group to the online translation.
            continue;
        }
        for (qsizetype k = 0; k < group.value().size() && k < translated.size(); ++k)
            if (!translated[k].isEmpty()) results[group.value()[k]] = translated[k];
    }
    co_return results;
}

} // namespace WatchLocalTranslation
