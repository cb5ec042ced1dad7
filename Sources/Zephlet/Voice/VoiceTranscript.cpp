#include "Zephlet/Voice/VoiceTranscript.h"

#include "Zephlet/Voice/VoiceLanguage.h"

QString VoiceTranscript::add(const QString& text, bool isFinal) {
    if (isFinal) {
        committed = VoiceLanguage::join(committed, text, language);
        volatileText.clear();
    } else {
        volatileText = text;
    }
    return this->text();
}

QString VoiceTranscript::text() const { return VoiceLanguage::join(committed, volatileText, language); }

void LegacyTranscript::add(const QString& text, std::optional<double> utteranceStart) {
    if (!utteranceStart) {
        open = text;
        return;
    }
    if (!text.isEmpty()) {
        if (closed.empty() || closed.back().first != *utteranceStart)
            closed.emplace_back(*utteranceStart, text);
        else
            closed.back().second = text;
    }
    open.clear();
}

QString LegacyTranscript::text() const {
    QString out;
    for (const auto& piece : closed)
        out = VoiceLanguage::join(out, piece.second, language);
    return VoiceLanguage::join(out, open, language);
}
