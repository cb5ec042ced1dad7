#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "Foundation/Async.h"
#include "Platform/SpeechRecognition.h"
#include "Zephlet/Voice/SpeechEngine.h"

// Choosing the speech engine for a recognition language.
namespace SpeechEngines {

// The outcome: an engine ready to start (not started), a model download
// that has to run first, or no support for the language here.
struct Resolved {
    enum class Kind { ready, download, unsupported };
    Kind kind = Kind::unsupported;
    std::shared_ptr<SpeechEngine> engine;    // ready
    std::function<Task<void>()> download;    // download
    QString locale;                          // the engine's or the download's locale
    // The locale the language named for itself when another region's
    // model stands in for it ("en_GB" dictated with "en_US"); else empty.
    QString standsInFor;
};

// Over the candidate locales in order: the first installed model wins,
// even after one that would have to be installed; the download offered is
// the first installable candidate's; a model neither installed nor
// installable contributes nothing. Reads the inventory only.
Resolved pick(const QStringList& candidates, const QString& joinCode, Platform::SpeechRecognition& recognition,
              bool legacy);

// `language` as the settings store it ("en", "zh-Hans"). Reads the
// inventory off the main thread; never throws. The utterance form of the
// engine is chosen by ZL_VOICE_LEGACY=1.
Task<Resolved> resolve(QString language);

// Whether ZL_VOICE_LEGACY=1 asks for the utterance form.
bool legacyChosen();

} // namespace SpeechEngines
