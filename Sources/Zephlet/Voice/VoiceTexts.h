#pragma once

#include <QString>

// The texts dictation shows, from the table "Voice". Texts that name the
// desktop's settings or the computer have Linux wording under keys ending
// in ".linux".
namespace VoiceTexts {

enum class Message {
    listening,
    ready,
    noField,
    noMicrophone,
    empty,
    failed,
    barGone,
    editing,
    microphoneDenied,
    speechDenied,
    dictationOff,
    downloadFailed,
    downloading,
    unsupported,
};

// `key`: the voice hot key's display string; `language`: the case's
// language identifier (downloading, unsupported).
QString text(Message message, const QString& key, const QString& language = {});

// Said once when another region's model dictates the language ("en-GB"
// with "en_US").
QString standIn(const QString& language, const QString& usedLocale);

// Why voice cannot recognise the language here (the settings' check).
QString unavailable(const QString& language);

} // namespace VoiceTexts
