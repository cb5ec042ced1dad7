#include "Zephlet/Voice/SpeechEngines.h"

#include <QLocale>

#include "Foundation/QueueTask.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Voice/AnalyzerEngine.h"
#include "Zephlet/Voice/VoiceLanguage.h"

namespace SpeechEngines {

namespace {

SerialQueue& inventoryQueue() {
    static SerialQueue queue(QStringLiteral("com.zephlet.voice.inventory"));
    return queue;
}

} // namespace

bool legacyChosen() { return qEnvironmentVariable("ZL_VOICE_LEGACY") == QStringLiteral("1"); }

Resolved pick(const QStringList& candidates, const QString& joinCode, Platform::SpeechRecognition& recognition,
              bool legacy) {
    std::optional<QString> pending;
    for (const QString& locale : candidates) {
        const Platform::SpeechModelStatus status = recognition.status(locale);
        if (status.kind == Platform::SpeechModelStatus::Kind::installed) {
            Resolved ready;
            ready.kind = Resolved::Kind::ready;
            ready.engine = std::make_shared<AnalyzerEngine>(recognition, locale, joinCode, legacy);
            ready.locale = locale;
            return ready;
        }
        if (status.kind == Platform::SpeechModelStatus::Kind::installable && !pending) pending = locale;
    }
    if (!pending) return {};
    Resolved download;
    download.kind = Resolved::Kind::download;
    download.locale = *pending;
    download.download = [&recognition, locale = *pending]() { return recognition.install(locale); };
    return download;
}

Task<Resolved> resolve(QString language) {
    const QStringList candidates = VoiceLanguage::candidates(language, QLocale().name());
    const QString code = VoiceLanguage::joinCode(language);
    Platform::SpeechRecognition& recognition = Platform::speechRecognition();
    const bool legacy = legacyChosen();
    auto work = [candidates, code, &recognition, legacy] {
        Resolved resolved = pick(candidates, code, recognition, legacy);
        return std::make_shared<Resolved>(std::move(resolved));
    };
    std::shared_ptr<Resolved> resolved;
    try {
        resolved = co_await runOn(inventoryQueue(), std::move(work));
    } catch (...) {
        co_return Resolved{};
    }
    for (const QString& skipped : recognition.takeSkipped())
        Log::event(QStringLiteral("speech_model_skipped"), {{QStringLiteral("model"), skipped}});
    const QString own = VoiceLanguage::ownLocale(language);
    if (resolved->kind != Resolved::Kind::unsupported && !own.isEmpty() && resolved->locale != own)
        resolved->standsInFor = own;
    co_return std::move(*resolved);
}

} // namespace SpeechEngines
