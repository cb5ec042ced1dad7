#include "Zephlet/Watch/WatchServices.h"

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Watch/WatchLocalTranslation.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace WatchServices {

namespace {

QStringList cleaned(const QStringList& texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out.append(ReadingText::withoutStraySymbols(t));
    return out;
}

Task<QList<std::optional<QString>>> online(QStringList texts, WatchPipeline::Streamed streamed) {
    const UserGlossary glossary = UserGlossary::active().keepsOnly();
    OnlineTranslation::Partial partial;
    if (streamed) partial = [streamed](qsizetype index, const QString& text) { streamed(int(index), text); };
    const OnlineTranslation::Paragraphs answer = co_await OnlineTranslation::shared().translateParagraphs(
        cleaned(texts), QString(), Prefs::shared().nativeLanguage(), true, true, glossary, partial);
    co_return answer.results;
}

Task<QList<std::optional<QString>>> onDevice(QStringList texts, WatchPipeline::Streamed) {
    co_return co_await WatchLocalTranslation::translate(cleaned(texts), Prefs::shared().nativeLanguage(),
                                                        UserGlossary::active().keepsOnly());
}

} // namespace

void install(WatchPipeline& pipeline) {
    pipeline.translate = online;
    pipeline.translateLocally = onDevice;
    pipeline.warmUp = [] { OnlineTranslation::shared().warmUp(); };
    pipeline.nativeLanguage = [] { return Prefs::shared().nativeLanguage(); };
    pipeline.keepsPrint = [] { return UserGlossary::active().keepsFingerprint(); };
}

} // namespace WatchServices
